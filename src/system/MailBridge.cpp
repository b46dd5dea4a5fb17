/*
 * Builds the two AppleScript texts that make Mail list and delete messages, and gives the path of
 * its folder. Nothing runs here: the functions only return strings, and `readScan` and
 * `readDelete` parse what the scripts print, so a changed tag, field order or escape must be
 * changed there too. Both scripts receive the same `passOn` list as AppleScript source. An error
 * in that list ends the script before `return output`, so a run yields its whole report or none.
 */
#include "MailBridge.h"

#include "UserHome.h"

namespace {

// Errors that mean Mail itself is out of reach (refused Automation, a reply that timed out, Mail
// not running, the connection to it lost): the scripts' try blocks pass them on, so that a refused
// Mail never reads as an empty one.
constexpr auto passOn = "{-1743, -1712, -600, -609}";

} // namespace

namespace MailBridge {

QString mailFolder()
{
    // Built on the first call and kept for the life of the process, so a later change of
    // `UserHome::url()` is not picked up.
    static const QString folder = UserHome::url() + QStringLiteral("/Library/Mail");
    return folder;
}

// Each message has its own try block, so one unreadable message is skipped while the rest are
// still listed. `junkCount` rises only after the JM line is added, which keeps the two in step.
// `startTime` is taken once, and an age is the received date minus it: mail that came a minute
// before the start gives -60. An unreadable date leaves 0, which `readDate` takes as no date.
QString scanScript()
{
    // Numbers are written digit by digit because AppleScript turns large ones into exponent
    // notation: 507 gives "7", "07", "507", and 0 still gives "0", as the exit test comes last. In
    // the escaping, the backslash pair must come first, or the backslashes added for tab and line
    // breaks would be doubled. The delimiters are reset on the error path too, since they outlast
    // the message that set them.
    return QStringLiteral(R"(on run argv
	set floor to (item 1 of argv) as integer
	set startTime to current date
	set passOn to %1
	set junkCount to 0
	set junkLines to ""
	set trashCount to 0
	tell application "Mail"
		try
			set found to every message of junk mailbox
			repeat with m in found
				try
					set n to id of m
					set t to ""
					repeat
						set t to ((n mod 10) as integer as text) & t
						set n to n div 10
						if n < 1 then exit repeat
					end repeat
					set junkLines to junkLines & linefeed & "JM" & tab & t
					set junkCount to junkCount + 1
				on error errText number errNumber
					if passOn contains errNumber then error errText number errNumber
				end try
			end repeat
		on error errText number errNumber
			if passOn contains errNumber then error errText number errNumber
		end try
		try
			set trashCount to count of messages of trash mailbox
		on error errText number errNumber
			if passOn contains errNumber then error errText number errNumber
		end try
		set output to "J" & tab & junkCount & junkLines & linefeed & "T" & tab & trashCount
		repeat with boxKey in {"inbox", "sent"}
			set boxKey to contents of boxKey
			try
				if boxKey is "inbox" then
					set found to every message of inbox whose message size > floor
				else
					set found to every message of sent mailbox whose message size > floor
				end if
				repeat with m in found
					try
						set numbers to {id of m, message size of m}
						set texts to {sender of m, subject of m}
						set age to 0
						try
							set age to (date received of m) - startTime
						on error errText number errNumber
							if passOn contains errNumber then error errText number errNumber
						end try
						set digits to {}
						repeat with n in numbers
							set n to contents of n
							set t to ""
							repeat
								set t to ((n mod 10) as integer as text) & t
								set n to n div 10
								if n < 1 then exit repeat
							end repeat
							set end of digits to t
						end repeat
						set escaped to {}
						repeat with t in texts
							set t to contents of t
							if t is missing value then set t to ""
							set t to t as text
							repeat with pair in {{"\\", "\\\\"}, {tab, "\\t"}, {linefeed, "\\n"}, {return, "\\r"}}
								set AppleScript's text item delimiters to item 1 of pair
								set parts to text items of t
								set AppleScript's text item delimiters to item 2 of pair
								set t to parts as text
							end repeat
							set AppleScript's text item delimiters to ""
							set end of escaped to t
						end repeat
						set output to output & linefeed & "M" & tab & boxKey & tab & item 1 of digits & tab & item 2 of digits & tab & age & tab & item 1 of escaped & tab & item 2 of escaped
					on error errText number errNumber
						set AppleScript's text item delimiters to ""
						if passOn contains errNumber then error errText number errNumber
					end try
				end repeat
			on error errText number errNumber
				if passOn contains errNumber then error errText number errNumber
			end try
		end repeat
	end tell
	return output
end run)")
        .arg(QLatin1String(passOn));
}

// Ids are compared with a bar on both sides, so that 12 is not found within "|123|". `met` takes
// an id before the delete is tried; a refused message therefore gets its F line and no second N
// line from the closing loop, which reports the ids never met. Error -1728, an object that can't
// be found, counts as N as well. Any mode other than "inbox" and "junk" selects the sent mailbox.
// Without ids the mailbox is not read and the output is empty.
QString deleteScript()
{
    // One pass over the mailbox, each message looked up among the wanted ids in one text: a search
    // of the mailbox per id ("whose id is") made thousands of junk messages quadratic, far beyond
    // the time limit. Each message is deleted by itself, so that each line says what became of it.
    return QStringLiteral(R"(on run argv
	set mode to item 1 of argv
	set passOn to %1
	set wanted to "|"
	repeat with i from 2 to count of argv
		set wantedID to item i of argv
		-- The look-up text's separator never stands in an id: such an argument matches nothing.
		if not (wantedID contains "|") then set wanted to wanted & wantedID & "|"
	end repeat
	tell application "Mail"
		if mode is "inbox" then
			set theBox to inbox
		else
			if mode is "junk" then
				set theBox to junk mailbox
			else
				set theBox to sent mailbox
			end if
		end if
		set output to ""
		set met to "|"
		set found to {}
		if (count of argv) > 1 then
			try
				set found to every message of theBox
			on error errText number errNumber
				if passOn contains errNumber then error errText number errNumber
			end try
		end if
		repeat with m in found
			set t to ""
			try
				set n to id of m
				repeat
					set t to ((n mod 10) as integer as text) & t
					set n to n div 10
					if n < 1 then exit repeat
				end repeat
			on error errText number errNumber
				if passOn contains errNumber then error errText number errNumber
				set t to ""
			end try
			if not (t is "") and (wanted contains ("|" & t & "|")) then
				set met to met & t & "|"
				try
					delete (contents of m)
					set output to output & "D" & tab & t & linefeed
				on error errText number errNumber
					if passOn contains errNumber then error errText number errNumber
					if errNumber is -1728 then
						set output to output & "N" & tab & t & linefeed
					else
						set output to output & "F" & tab & t & linefeed
					end if
				end try
			end if
		end repeat
		repeat with i from 2 to count of argv
			set wantedID to item i of argv
			if not (met contains ("|" & wantedID & "|")) then set output to output & "N" & tab & wantedID & linefeed
		end repeat
		return output
	end tell
end run)")
        .arg(QLatin1String(passOn));
}

} // namespace MailBridge
