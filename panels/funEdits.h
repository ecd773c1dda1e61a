// The main panel's edit history (Undo, Redo) and what follows every operator action: a
// snapshot of the panel's configuration, the marks of the fields that differ from the
// controller, and the window's title.
#pragma once

// Makes every commit on any panel take a snapshot, refresh the marks and the title. Called
// once the panels are loaded.
void fEDT_Init();
// After a commit: the panel's configuration becomes the newest step of the history when it
// differs from the step shown; the marks and the title follow.
void fEDT_AfterCommit();
// After a configuration was shown: a read, a connect, an opened file or the start-up start a
// fresh history with it; a step shown by Undo or Redo does not.
void fEDT_OnShown();
// Back to no history. Part of KestaService_ResetState.
void fEDT_Reset();

// Undo: edits not yet committed go first; otherwise the step before is shown. Redo: the step
// after. Each shows the step with fUTI_ShowConfig and keeps the CAN message list as it is.
void fEDT_Undo();
void fEDT_Redo();
bool fEDT_CanUndo();
bool fEDT_CanRedo();

int onUndo(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onRedo(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
