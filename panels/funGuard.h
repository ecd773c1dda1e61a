// The edit guard: whether the panel holds edits that no read, load, save or write has taken
// in, the question asked before a command replaces them, and the main window's title, which
// shows the current file and a "*" while the panel is edited.
#pragma once

#include <string_view>

#include "model/config.h"

// Back to the program's start: no image taken, so nothing counts as edited, and no file. The
// window's title is left as it is (the panel does not change) and so is the resource's title
// kept for it. Part of KestaService_ResetState.
void fGRD_Reset();
// Takes the image the panel stores to now as the last one read, loaded, saved or written.
void fGRD_MarkClean();
// Names the file the panel's configuration came from or went to ("": none, as after a read
// from the controller).
void fGRD_SetFileName(std::string_view name);
// True while the image the panel stores to differs from the one taken by fGRD_MarkClean.
// Compares images, so an edit typed back to what it was is no edit.
bool fGRD_IsEdited();
// Before a command replaces the panel's values: asks the operator (a question popup) when
// the panel is edited. consequence says what the command does to the edits. Returns 1 when
// the command may go on (nothing edited, or the answer yes), 0 on the answer no.
int fGRD_ConfirmReplace(std::string_view consequence);
// Before a read from the controller replaces the panel's values: as fGRD_ConfirmReplace,
// except while the panel holds a file's configuration, whose read asks instead whether to
// keep the file's values (fFIL_KeepFileValues), so that nobody is asked twice; 1 then.
int fGRD_ConfirmControllerReplace(std::string_view consequence);
// Takes the image of value, as the panel shows it unedited, as the last one read or written:
// the panel then counts as edited wherever it differs from value.
void fGRD_MarkCleanAs(const ConfigRecords& value);
// Shows "*NAME - TITLE" in the main window's title, without "*" while not edited and without
// "NAME - " while there is no file. TITLE is the panel's title from the resource.
void fGRD_UpdateTitle();
