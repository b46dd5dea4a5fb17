// The sandbox's system-call filter, run on calls as seccomp presents them, also on those this host
// never makes: another architecture's (i386's int 0x80, arm32), which a processor without them
// never lets a process enter, so whole_limits.sh cannot make them here.
#include "group.h"

#include <linux/audit.h>
#include <linux/falloc.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// 64 MiB, 0x4000000, so the limit's upper 32 bits are zero and any offset or length with a bit set
// above them is already past it.
constexpr uint64_t kLimit = uint64_t(64) << 20;

// Runs a classic BPF program on one call, as the kernel does for seccomp; its answer.
uint32_t answer(const std::vector<sock_filter> &program, const seccomp_data &call)
{
    uint32_t a = 0, x = 0, memory[BPF_MEMWORDS] = {};
    for (size_t pc = 0; pc < program.size(); ++pc) {
        const sock_filter &op = program[pc];
        switch (op.code) {
        case BPF_LD | BPF_W | BPF_ABS:
            // Loads must be whole aligned words inside the 64 bytes of seccomp_data, so 60 is the
            // last offset that passes.
            if (op.k % 4 != 0 || op.k + 4 > sizeof call) {
                ADD_FAILURE() << "a load past the call's data at " << pc;
                return 0;
            }
            // The machine loads 32 bits at a time, so the program sees a 64-bit argument as two
            // halves; on these little-endian hosts the low half lies first.
            std::memcpy(&a, reinterpret_cast<const char *>(&call) + op.k, 4);
            break;
        case BPF_LD | BPF_MEM:
            a = memory[op.k];
            break;
        case BPF_ST:
            memory[op.k] = a;
            break;
        case BPF_MISC | BPF_TAX:
            x = a;
            break;
        case BPF_ALU | BPF_ADD | BPF_K:
            a += op.k;
            break;
        case BPF_ALU | BPF_ADD | BPF_X:
            // The sum wraps at 32 bits, as in the kernel: 0xffff0000 + 0x20000 leaves 0x10000, and
            // the program has to notice the carry itself.
            a += x;
            break;
        case BPF_JMP | BPF_JEQ | BPF_K:
            // Jump distances count from the following instruction, and the loop's ++pc supplies
            // that one step: at 4 with jt 2, the next instruction is 7.
            pc += a == op.k ? op.jt : op.jf;
            break;
        case BPF_JMP | BPF_JGT | BPF_K:
            pc += a > op.k ? op.jt : op.jf;
            break;
        case BPF_JMP | BPF_JGE | BPF_K:
            pc += a >= op.k ? op.jt : op.jf;
            break;
        case BPF_JMP | BPF_JGE | BPF_X:
            pc += a >= x ? op.jt : op.jf;
            break;
        case BPF_JMP | BPF_JSET | BPF_K:
            pc += (a & op.k) ? op.jt : op.jf;
            break;
        case BPF_RET | BPF_K:
            return op.k;
        default:
            ADD_FAILURE() << "an instruction the test does not know: " << op.code << " at " << pc;
            return 0;
        }
    }
    ADD_FAILURE() << "the program ran past its end";
    return 0;
}

#if defined(__x86_64__)
constexpr uint32_t kNative = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kNative = AUDIT_ARCH_AARCH64;
#endif

constexpr uint32_t kAllow = SECCOMP_RET_ALLOW, kKill = SECCOMP_RET_KILL_PROCESS;
// The low 16 bits of the answer carry the errno, so comparing whole words checks the action and
// the error together.
constexpr uint32_t kTooLarge = SECCOMP_RET_ERRNO | EFBIG, kRefused = SECCOMP_RET_ERRNO | EPERM;

struct Case {
    const char *what;
    uint32_t arch;
    int nr;
    // Arguments in the order of the system call; for fallocate these are fd, mode, offset and
    // length. Those left out are zero.
    uint64_t args[4];
    uint32_t expected;
};

TEST(SystemCallFilter, Answers)
{
    const std::vector<sock_filter> program = macsim::systemCallFilter(kLimit);
    // An empty program means that there is no filter to run; answer() would report it as running
    // past its end.
    if (program.empty())
        GTEST_SKIP() << "no filter on this architecture";
    const int fd = 3, keep = FALLOC_FL_KEEP_SIZE;
    // The fallocate pairs sit right at the limit: offset 0 with length kLimit ends exactly on it
    // and is allowed, offset kLimit with length 1 ends one byte past it and gets EFBIG.
    const Case cases[] = {
        {"an ordinary call", kNative, SYS_getpid, {}, kAllow},
        {"fallocate keeping the size, below the limit", kNative, SYS_fallocate, {fd, keep, 0, kLimit}, kAllow},
        {"fallocate keeping the size, past the limit", kNative, SYS_fallocate, {fd, keep, kLimit, 1}, kTooLarge},
        {"fallocate keeping the size, its end past 4 GiB only once the low halves carry",
         kNative,
         SYS_fallocate,
         {fd, keep, 0xffff0000u, 0x20000u},
         kTooLarge},
        {"fallocate that sets the size (RLIMIT_FSIZE's)", kNative, SYS_fallocate, {fd, 0, kLimit, 1 << 20}, kAllow},
        {"io_uring_setup", kNative, SYS_io_uring_setup, {1, 0}, kRefused},
        {"io_uring_enter", kNative, SYS_io_uring_enter, {}, kRefused},
        {"io_uring_register", kNative, SYS_io_uring_register, {}, kRefused},
        // i386: fallocate 324, getpid 20; arm32: fallocate 352, getpid 20.
        {"i386's fallocate past the limit", AUDIT_ARCH_I386, 324, {fd, keep, 0, 1}, kKill},
        {"i386's getpid", AUDIT_ARCH_I386, 20, {}, kKill},
        {"arm32's fallocate", AUDIT_ARCH_ARM, 352, {fd, keep, 0, 1}, kKill},
        {"arm32's getpid", AUDIT_ARCH_ARM, 20, {}, kKill},
#if defined(__x86_64__)
        {"x32's fallocate past the limit", kNative, 0x40000000 | 285, {fd, keep, kLimit, 1}, kKill},
        {"x32's getpid", kNative, 0x40000000 | 39, {}, kKill},
#endif
    };
    for (const Case &c : cases) {
        seccomp_data call{};
        call.nr = c.nr;
        call.arch = c.arch;
        // Fills four of the six arguments; the last two and the instruction pointer stay zero from
        // the initialiser.
        std::memcpy(call.args, c.args, sizeof c.args);
        EXPECT_EQ(answer(program, call), c.expected) << c.what;
    }
}

} // namespace
