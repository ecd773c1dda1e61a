// Placeholder until the Qt implementation lands.
#include "toolkit/userint.h"

void RegisterCallbacks(std::span<const CallbackBinding>) {}
int InitCVIRTE(void*, char**, int) { return 0; }
int InitCVIRTE(int, char**) { return 0; }
int LoadPanel(int, std::string_view, int) { return UIE_RESOURCE; }
int DisplayPanel(int) { return UIE_BAD_PANEL; }
int HidePanel(int) { return UIE_BAD_PANEL; }
int DiscardPanel(int) { return UIE_BAD_PANEL; }
int RunUserInterface() { return 0; }
int QuitUserInterface(int) { return 0; }
void ProcessEventsFor(int) {}
int SetCtrlVal(int, int, int) { return UIE_BAD_PANEL; }
int SetCtrlVal(int, int, double) { return UIE_BAD_PANEL; }
int SetCtrlVal(int, int, std::string_view) { return UIE_BAD_PANEL; }
int SetCtrlVal(int, int, const char*) { return UIE_BAD_PANEL; }
int GetCtrlVal(int, int, int&) { return UIE_BAD_PANEL; }
int GetCtrlVal(int, int, double&) { return UIE_BAD_PANEL; }
int GetCtrlVal(int, int, std::string&) { return UIE_BAD_PANEL; }
int SetCtrlAttribute(int, int, int, int) { return UIE_BAD_PANEL; }
int SetCtrlAttribute(int, int, int, double) { return UIE_BAD_PANEL; }
int SetCtrlAttribute(int, int, int, std::string_view) { return UIE_BAD_PANEL; }
int GetCtrlAttribute(int, int, int, int&) { return UIE_BAD_PANEL; }
int GetCtrlAttribute(int, int, int, double&) { return UIE_BAD_PANEL; }
int GetCtrlAttribute(int, int, int, std::string&) { return UIE_BAD_PANEL; }
int SetPanelAttribute(int, int, int) { return UIE_BAD_PANEL; }
int GetPanelAttribute(int, int, int&) { return UIE_BAD_PANEL; }
int GetPanelHandleFromTabPage(int, int, int, int*) { return UIE_BAD_PANEL; }
int SetActiveTabPage(int, int, int) { return UIE_BAD_PANEL; }
int GetActiveTabPage(int, int, int*) { return UIE_BAD_PANEL; }
int SetTabPageAttribute(int, int, int, int, int) { return UIE_BAD_PANEL; }
int GetTabPageAttribute(int, int, int, int, int&) { return UIE_BAD_PANEL; }
int InsertListItem(int, int, int, std::string_view, int) { return UIE_BAD_PANEL; }
int ReplaceListItem(int, int, int, std::string_view, int) { return UIE_BAD_PANEL; }
int DeleteListItem(int, int, int, int) { return UIE_BAD_PANEL; }
int GetNumListItems(int, int, int*) { return UIE_BAD_PANEL; }
int GetCtrlIndex(int, int, int*) { return UIE_BAD_PANEL; }
int SetCtrlIndex(int, int, int) { return UIE_BAD_PANEL; }
int GetLabelFromIndex(int, int, int, std::string&) { return UIE_BAD_PANEL; }
int InsertTextBoxLine(int, int, int, std::string_view) { return UIE_BAD_PANEL; }
int ResetTextBox(int, int, std::string_view) { return UIE_BAD_PANEL; }
int GetNumTextBoxLines(int, int, int*) { return UIE_BAD_PANEL; }
int GetTextBoxLine(int, int, int, std::string&) { return UIE_BAD_PANEL; }
int CanvasDrawRect(int, int, Rect, int) { return UIE_BAD_PANEL; }
int CanvasDrawLine(int, int, Point, Point) { return UIE_BAD_PANEL; }
int GetCanvasOps(int, int, std::vector<CanvasOp>&) { return UIE_BAD_PANEL; }
int MessagePopup(std::string_view, std::string_view) { return 0; }
int FileSelectPopup(std::string_view, std::string_view, std::string_view, std::string_view, int, int, int, int, int,
                    std::string&) { return 0; }
int MultiFileSelectPopup(std::string_view, std::string_view, std::string_view, std::string_view, int, int, int,
                         int* count, std::vector<std::string>&)
{
    *count = 0;
    return 0;
}
void SetPopupAnswerer(PopupAnswerer) {}
void ClearPopupAnswerer() {}
int CommitCtrl(int, int) { return UIE_BAD_PANEL; }
int FindCtrlByName(std::string_view, int*, int*) { return UIE_BAD_CONTROL; }
int GetProjectDir(std::string&) { return 0; }
int GetDir(std::string&) { return 0; }
int CVI_GetSystemTime(int*, int*, int*) { return 0; }
