// The dialog that shows a review: warnings on top, then a table of the fields that change,
// and a button that goes on or one that cancels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ReviewRow;

// Shows the dialog modally; true when the operator chose yesText's button. Cancel is the
// default button, so that Enter never writes by accident.
bool ReviewDialogAsk(std::string_view title, std::string_view intro, const std::vector<std::string>& warnings,
                     const std::vector<ReviewRow>& rows, std::string_view yesText);
// Lays the dialog out as it would be shown and saves its picture to pngPath; false when it
// cannot be written.
bool ReviewDialogSave(std::string_view title, std::string_view intro, const std::vector<std::string>& warnings,
                      const std::vector<ReviewRow>& rows, std::string_view yesText, const std::string& pngPath);
