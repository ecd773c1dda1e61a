/*
 * Builds a read-only review dialog: styled warning labels on top, an intro, an optional
 * five-column table of rows, then a go-ahead button and Cancel. makeDialog assembles all of it
 * into a dialog that it returns as the owner. ReviewDialogAsk runs that dialog modally and reports
 * whether it was accepted. ReviewDialogSave never shows it: it sizes it and saves a picture of it
 * as a PNG.
 */
#include "toolkit/reviewdialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "toolkit/registry.h"
#include "toolkit/userint.h"

namespace {

// Must match the entries of kHeaders and the five ReviewRow fields copied into each row, in the
// order label, before, after, unit, note.
constexpr int kColumns = 5;
// Caps the table's fixed height. Rows beyond this many scroll.
constexpr int kRowsShown = 12;
constexpr const char* kHeaders[kColumns] = {"Field", "On the controller now", "To be written", "Unit", "Note"};
// Warnings read as warnings from across the bench; corrections stand apart from edits.
constexpr const char* kWarningStyle = "QLabel { background: #fff3cd; color: #5c3c00; border: 1px solid #c9a227; "
                                      "padding: 6px; font-weight: bold; }";
// Shades every cell of a row whose note is not empty.
const QColor kCorrectionShade(0xE8, 0xF0, 0xFE);

// Leaving out Qt::ItemIsEditable keeps each cell selectable but not editable. The table owns the
// item once setItem is called.
QTableWidgetItem* cell(const std::string& text)
{
    auto* item = new QTableWidgetItem(QtText(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The dialog with its contents; accepted by yesText's button.
std::unique_ptr<QDialog> makeDialog(std::string_view title, std::string_view intro,
                                    const std::vector<std::string>& warnings, const std::vector<ReviewRow>& rows,
                                    std::string_view yesText)
{
    // Widgets added to the layout become children of the dialog, so they are deleted together with
    // it.
    auto owned = std::make_unique<QDialog>();
    QDialog& dialog = *owned;
    dialog.setWindowTitle(QtText(title));
    auto* layout = new QVBoxLayout(&dialog);

    for (const std::string& w : warnings) {
        auto* label = new QLabel(QtText(w));
        label->setWordWrap(true);
        label->setStyleSheet(kWarningStyle);
        layout->addWidget(label);
    }
    auto* introLabel = new QLabel(QtText(intro));
    introLabel->setWordWrap(true);
    layout->addWidget(introLabel);

    // With no rows the dialog holds only the labels and the buttons.
    if (!rows.empty()) {
        auto* table = new QTableWidget(static_cast<int>(rows.size()), kColumns);
        for (int c = 0; c < kColumns; ++c) table->setHorizontalHeaderItem(c, new QTableWidgetItem(kHeaders[c]));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const ReviewRow& row = rows[static_cast<std::size_t>(r)];
            const std::string texts[kColumns] = {row.label, row.before, row.after, row.unit, row.note};
            for (int c = 0; c < kColumns; ++c) {
                QTableWidgetItem* item = cell(texts[c]);
                if (!row.note.empty()) item->setBackground(kCorrectionShade);
                table->setItem(r, c, item);
            }
        }
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(true);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setMinimumWidth(640);
        // As tall as its rows, up to a dozen; more scroll.
        table->resizeRowsToContents();
        // With 20 rows, shown is 12: the height is the header, two frame widths and the first 12
        // row heights, and the other 8 rows scroll. With 3 rows the table is just tall enough for
        // those 3.
        const int shown = std::min(static_cast<int>(rows.size()), kRowsShown);
        int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
        for (int r = 0; r < shown; ++r) height += table->rowHeight(r);
        table->setFixedHeight(height);
        layout->addWidget(table);
    }

    auto* buttons = new QDialogButtonBox;
    QPushButton* yes = buttons->addButton(QtText(yesText), QDialogButtonBox::AcceptRole);
    QPushButton* no = buttons->addButton(QDialogButtonBox::Cancel);
    // With Cancel as default and Yes not auto-default, pressing Enter rejects the dialog.
    yes->setAutoDefault(false);
    no->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return owned;
}

}  // namespace

bool ReviewDialogAsk(std::string_view title, std::string_view intro, const std::vector<std::string>& warnings,
                     const std::vector<ReviewRow>& rows, std::string_view yesText)
{
    // The dialog returned by makeDialog is a temporary, so it is deleted as soon as exec returns.
    return makeDialog(title, intro, warnings, rows, yesText)->exec() == QDialog::Accepted;
}

bool ReviewDialogSave(std::string_view title, std::string_view intro, const std::vector<std::string>& warnings,
                      const std::vector<ReviewRow>& rows, std::string_view yesText, const std::string& pngPath)
{
    const std::unique_ptr<QDialog> dialog = makeDialog(title, intro, warnings, rows, yesText);
    // Lets the layout settle to its size hint, so grab captures the laid-out dialog without ever
    // showing it.
    dialog->adjustSize();
    return dialog->grab().save(QtText(pngPath), "PNG");
}
