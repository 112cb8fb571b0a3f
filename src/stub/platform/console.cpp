/*
 * Writes marked texts to standard output, rings the bell and holds the wording of the messages. A
 * text's length is found by scanning for its end mark, so each string below closes with \xff, and
 * texts built at run time, such as the progress line and the output path, must carry the mark as
 * well.
 */
#include "platform/console.h"

#include "platform/dos_services.h"
#include "run/run_context.h"

namespace console {

void print_message(const uint8_t* text)
{
    uint16_t length = 0;
    // Nothing else stops the scan: a text without the mark would run on into the memory behind it.
    while (text[length] != EndMark)
        ++length;
    dos::write_file(dos::StdOut, text, length);
}

void beep()
{
    // Quiet silences the bell alone; print_message does not look at it.
    if (!(Run.RunFlags & flag::Quiet))
        dos::display_output(0x07);
}

} // namespace console

namespace text {

// SELFX_VERSION comes from the build: the project version, as the tool shows it.
const char Banner[] =
    "selfx " SELFX_VERSION " - self-extracting archive for MS-DOS\r\n"
    "Copyright (c) 2026 the selfx developers. Free software under the MIT licence.\r\n\xff";

// In these literals \xff has to stay last, since a hex escape swallows any hex digits that follow
// it.
const char HelpText[] =
    "\r\n"
    "Please send inquiries about this program to its makers:\r\n"
    "\r\n"
    "\t\tthe selfx project\r\n"
    "\t\tthrough the issue tracker of its source repository\r\n"
    "\r\n"
    "\r\n"
    "Command line options: [filespecs...] [d:\\outpath] [/R][/P][/Q][/T][/5] [/Gpswd]\r\n"
    "\r\n"
    "\t\t/R   specifies reuse existing files\r\n"
    "\t\t/P   extracts files to standard output\r\n"
    "\t\t/Q   suppresses beeps and bells\r\n"
    "\t\t/T   test archive integrity only\r\n"
    "\t\t/5   do not create subdirectories\r\n"
    "\t\t/G   supplies encryption password, e.g. /Gpswd\r\n"
    "\r\n"
    "\t\tfilespecs may contain * and ? wildcards\r\n"
    "\t\tdrive and path are optional\r\n"
    "\r\n"
    "selfx is free software: use, copy and change it under the MIT licence,\r\n"
    "which comes with its source.                                          \r\n\xff";

const char SelfCheckFailed[] = "\r\nProgram image damaged: self-check failed.\xff";
const char DosVersion[] = "You must use DOS version 2.0 or higher.\r\n\xff";
const char InvalidFilespecs[] = "\r\nInvalid filespec(s)\xff";
const char PasswordTooLong[] = "\r\nPassword too long (32 characters at most)\xff";
const char OutputPathTooLong[] = "\r\nOutput path too long\xff";
const char InsufficientMemory[] = "Insufficient memory.\xff";
const char NotEnoughMemory[] = "Not enough memory.\xff";
// Ends in a blank and no line break, so that a name can follow on the same line.
const char UnableToOpen[] = "\r\nUnable to open \xff";
const char Testing[] = "\r\nTesting: \xff";
const char Archive[] = "\r\nArchive:  \xff";
const char BadHeaderSignature[] = "\r\nBad header signature on \xff";
const char ReadError[] = "\r\nI/O error reading from \xff";
const char InvalidArchive[] = "\r\n=== Invalid archive format!\xff";
// Followed by the full output path once the directory is entered, or by the bare name when it is
// refused.
const char ProcessingSubdirectory[] = "\r\nProcessing subdirectory file: \xff";
const char EndOfSubdirectory[] = "\r\nEnd of subdirectory file.\xff";
const char AlreadyExists[] = "\r\n - file already exists. Overwrite it? (y/N) \xff";
// Printed after a yes to the overwrite question, so that what follows starts on a new line.
const char NewLine[] = "\r\n\xff";
const char CreateFailed[] = "\r\n       - CREATE failed.\xff";
const char InvalidTreeCount[] = " - invalid decode tree count\xff";
const char StackOverflow[] = "\r\nAbort: Stack overflow\xff";
// Does not end the run: act_on returns after showing it.
const char Method7[] = "\r\narchive format 7 not yet supported\xff";
const char InvalidCodes[] = " - ERROR: invalid file codes\xff";
const char DatestampFailed[] = " - unable to set file datestamp\xff";
const char Okay[] = " - okay\xff";
// Texts that open with a dash and no line break continue the line that already shows the entry's
// name.
const char CrcMismatch[] = " - WARNING: file CRC does not match!\xff";
const char NoMatch[] = "\r\nNo matching file(s) found.\xff";
const char UnsafeName[] = " - ERROR: unsafe file name\xff";
const char PathTooLong[] = " - ERROR: path too long\xff";

} // namespace text
