/*
 * Puts a help-key shortcut on a panel window and shows Markdown files in one shared browser
 * window. The window is made on first use and deleted when closed. As Qt loads each picture for
 * it, any picture wider than a fixed width is scaled down to that width.
 */
#include "toolkit/docview.h"

#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

#include "toolkit/registry.h"

namespace {

constexpr int kViewerWidth = 900;
constexpr int kViewerHeight = 680;
// Pictures wider than this (whole panels) are shown scaled down, so that the text beside
// them needs no sideways scrolling.
constexpr int kPictureWidth = 840;

class DocumentViewer : public QTextBrowser {
public:
    QVariant loadResource(int type, const QUrl& name) override
    {
        QVariant resource = QTextBrowser::loadResource(type, name);
        // Only images are changed; other resources go back as Qt loaded them. An image may arrive
        // as a QImage or as raw bytes to decode.
        if (type != QTextDocument::ImageResource) return resource;
        QImage picture;
        if (resource.typeId() == QMetaType::QImage)
            picture = resource.value<QImage>();
        else
            picture.loadFromData(resource.toByteArray());
        // For example, a picture 1200 pixels wide comes back 840 wide, with its height scaled in
        // proportion; one 840 wide or narrower is returned untouched.
        if (picture.width() <= kPictureWidth) return resource;
        return picture.scaledToWidth(kPictureWidth, Qt::SmoothTransformation);
    }
};

// A guarded pointer: it turns null once the closed window deletes itself, so the next ShowDocument
// builds a fresh viewer.
QPointer<QTextBrowser> gViewer;

}  // namespace

int SetPanelHelpAction(int panel, void (*action)())
{
    QWidget* window = UiPanelWindow(panel);
    if (!window || !action) return UIE_BAD_PANEL;
    auto* shortcut = new QShortcut(QKeySequence(QKeySequence::HelpContents), window);
    // The shortcut fires only while the panel's window is the active one, not from other panels.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, action);
    return 0;
}

int ShowDocument(std::string_view path, std::string_view title)
{
    const QFileInfo file(QtText(path));
    if (!file.isFile() || !file.isReadable()) return UIE_FILE;
    if (!gViewer) {
        gViewer = new DocumentViewer;
        gViewer->setAttribute(Qt::WA_DeleteOnClose);
        gViewer->setOpenExternalLinks(true);
        gViewer->resize(kViewerWidth, kViewerHeight);
    }
    gViewer->setWindowTitle(QtText(title));
    // Read again each time: the file may have been replaced since (a newer version installed).
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    if (gViewer->source() == url)
        gViewer->reload();
    else
        gViewer->setSource(url, QTextDocument::MarkdownResource);
    gViewer->show();
    gViewer->raise();
    gViewer->activateWindow();
    return 0;
}
