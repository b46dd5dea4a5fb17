#include "ContactCard.h"
#include "VCard.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failed(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

// Whatever reads is written again and reads the same, as a card and as a contact's fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const VCard::Parsed parsed = VCard::parse(input);
    if (!parsed.card) {
        if (parsed.error.isEmpty())
            failed("refused without a reason");
        return 0;
    }
    const QByteArray written = VCard::write(*parsed.card);
    if (written.isEmpty())
        failed("writer refused a card that was read");
    const VCard::Parsed again = VCard::parse(written);
    if (!again.card || *again.card != *parsed.card)
        failed("card changed in the round trip");

    // A card of another version than 4.0 is converted on its first writing; from then on nothing
    // may change.
    ContactFields fields = ContactCard::fromCard(*parsed.card);
    for (int round = parsed.card->version == u"4.0" ? 1 : 0; round < 2; ++round) {
        const VCard::Parsed back = VCard::parse(VCard::write(ContactCard::toCard(fields)));
        if (!back.card)
            failed("a contact's card does not read");
        const ContactFields again = ContactCard::fromCard(*back.card);
        if (round == 1 && again != fields)
            failed("contact changed in the round trip");
        fields = again;
    }
    return 0;
}
