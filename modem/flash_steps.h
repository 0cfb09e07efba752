// The command steps of a flash run, each a fixed exchange with the modem on the selected port:
// the country check, entering the boot loader, the model check, the switch to Intel HEX
// programming, leaving the boot loader, the verdict after an upload, the start of the modem code
// and the rewrite of the stored profiles.
//
// The steps read SelectedPort and CodeDamaged from the run state, the model texts from the
// published configuration and IgnoreModel and Countries from the trailer configuration. Steps
// without an error guard of their own (all but EnterBootLoader and RewriteNvramTemplates) let a
// platform::ComPortError through to the caller.
#pragma once

namespace zan {

class ModemHost;

// Sets CountryMismatch: 0 when the modem gave the code of an accepted country from 0 to 24
// (asked with "ATY14\r" once per accepted country, in index order), or when the build accepts
// country 0 and nothing else; 1 otherwise. Opens the port with its first command and leaves it
// open.
void CheckModemCountry(ModemHost& host);

// True when the modem on SelectedPort is at its boot loader's prompt; the port is then open.
// A modem whose code was found damaged is there already and is sent nothing.
bool EnterBootLoader(ModemHost& host);

// True when the image (1 boot code, 2 main code) is to be programmed: the modem's answer to
// "ATI0\r" carries the configured model text, or models are not compared at all.
bool CheckUpdateNeeded(ModemHost& host, int image);

// True when the boot loader waits for the Intel HEX text; the port stays open for the upload.
bool StartHexProgramming(ModemHost& host);

// Leaves the boot loader without reading an answer (2.5 s in all).
void ResumeModemCode(ModemHost& host);

// The boot loader's verdicts on an uploaded image, as WaitProgrammingResult waits for them.
constexpr char kVerdictAnswers[] = "Program was successful^No RX data timeout";
// The boot loader's prompt, which follows its verdict.
constexpr char kBootPrompt[] = "Boot>";

// What the boot loader said after an upload: the verdict (1 "Program was successful", 2 "No RX
// data timeout", 0 nothing) and the answer to the start request that follows it (see
// StartModemCode).
struct ProgrammingResult {
  int verdict = 0;
  int start_answer = 0;
};

// Reads the boot loader's verdict on the uploaded image (1 or 2), logs it, pauses and runs
// StartModemCode.
ProgrammingResult WaitProgrammingResult(ModemHost& host, int image);

// Asks the boot loader to start the modem code; sets BootLoaderAnswered. Returns the answer:
// 1 "OK", 2 "Starting", 3 "Corrupt", 0 nothing within the time.
int StartModemCode(ModemHost& host);

// Rewrites the modem's stored profiles and resets it; reads no answer.
void RewriteNvramTemplates(ModemHost& host);

}  // namespace zan
