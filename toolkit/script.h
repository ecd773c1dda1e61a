// Operator scripts: a text file of operator actions that the real program runs from
// inside its event loop (run-time option --script FILE), with popups answered at once.
//
// One command a line (LF, CRLF or CR ends it); blank lines and lines starting with '#' are
// skipped; words are separated by blanks:
//   set CONTROL VALUE...      value as the operator would enter it (no callback)
//   commit CONTROL            the operator completes an action on the control
//   press CALLBACK            commit the one control that carries that callback
//   file [PATH...]            answer to the next file popup (none: cancel); a PATH in
//                             double quotes may hold blanks
//   answer yes|no             answer to the next question popup (unanswered: yes)
//   wait MS                   keep the event loop running
//   wait-log TEXT [MS]        until a message-log line contains TEXT (default 5000 ms)
//   expect CONTROL VALUE...   the control's value, as text, must equal VALUE
//   dump FILE                 every panel's state as JSON
//   screenshot PANEL FILE     MAIN, DIAG or ABOUT as a PNG
//   quit                      leave now
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ScriptOp { Set, Commit, Press, File, Answer, Wait, WaitLog, Expect, Dump, Screenshot, Quit };

struct ScriptCommand {
    ScriptOp op = ScriptOp::Quit;
    int line = 0;                    // 1-based line in the script text
    std::vector<std::string> words;  // the words after the command word
    std::string rest;                // set, expect: the text after CONTROL; wait-log: TEXT
    int ms = 0;                      // wait, wait-log
};

struct ScriptError {
    int line = 0;
    std::string reason;
};

// Parses a whole script. Returns true with the commands in order, or false with the first
// faulty line (unknown command, missing or extra words, a number that is not one).
bool ParseScript(std::string_view text, std::vector<ScriptCommand>& commands, ScriptError& error);

// The state of every loaded panel and tab page as JSON:
//   {"controls": {NAME: {"kind", "value", "dimmed", "visible", "label", "color", "callback",
//                        and by kind "items"/"values", "lines", "active"/"pages", "ops"}},
//    "panels": {"MAIN": {"visible": true, "title": "KestaService"}, ...}, "popups": [{"title", "text"}, ...]}
std::string DumpPanels();
