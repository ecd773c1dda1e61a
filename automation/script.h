// Operator scripts: a text file of operator actions that the real program runs from
// inside its event loop (run-time option --script FILE), with popups answered at once.
//
// One command a line (LF, CRLF or CR ends it); blank lines and lines starting with '#' are
// skipped; words are separated by blanks:
//   set CONTROL VALUE...      value as the operator would enter it (no callback); a text
//                             field takes any text, as a paste would bring it
//   commit CONTROL            the operator completes an action on the control
//   context CONTROL ENTRY...  the operator chooses ENTRY in the control's context menu
//   press CALLBACK            commit the one control that carries that callback
//   file [PATH...]            answer to the next file popup (none: cancel); a PATH in
//                             double quotes may hold blanks
//   answer yes|no [FILE.png]  answer to the next question popup (unanswered: yes, except
//                             where writing would undo a change on the controller or go
//                             to another controller); FILE.png: its window is saved first
//   wait MS                   keep the event loop running
//   wait-log TEXT [MS]        until a line of the message log contains TEXT (default 5000 ms)
//   expect CONTROL VALUE...   the control's value, as text, must equal VALUE
//   dump FILE                 every panel's state as JSON
//   screenshot PANEL FILE     a panel of the program (ScriptSetup::panels) as a PNG
//   quit                      leave now
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ScriptOp { Set, Commit, Context, Press, File, Answer, Wait, WaitLog, Expect, Dump, Screenshot, Quit };

struct ScriptCommand {
    ScriptOp op = ScriptOp::Quit;
    int line = 0;                    // 1-based line in the script text
    std::vector<std::string> words;  // the words after the command word
    std::string rest;                // set, context, expect: the text after CONTROL; wait-log: TEXT
    int ms = 0;                      // wait, wait-log
};

struct ScriptError {
    int line = 0;
    std::string reason;
};

// Parses a whole script; a screenshot must name one of panels. Returns true with the
// commands in order, or false with the first faulty line (unknown command, missing or extra
// words, a number that is not one, an unknown panel).
bool ParseScript(std::string_view text, std::span<const std::string> panels, std::vector<ScriptCommand>& commands,
                 ScriptError& error);

// What the runner needs to know of the program it runs in.
struct ScriptSetup {
    std::string exitCallback;         // the script leaves as the operator does: through this callback
    std::string messageLog;           // the text box that wait-log reads
    std::vector<std::string> panels;  // the top-level panels a screenshot may name
};

// Makes the program take --script FILE (through the toolkit's run-time options hook): the
// script runs once the event loop does, and a failed line makes RuntimeExitStatus 3.
// Call before InitCVIRTE.
void InstallOperatorScripts(ScriptSetup setup);
