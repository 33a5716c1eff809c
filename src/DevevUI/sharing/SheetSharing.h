#pragma once

#include "share/ShareLink.h"

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

namespace devev {

class CommandSet;
class NotebookController;
class PageLibrary;
class SendToPhoneController;
class SharingAlert;

// Sheets as share links: copying a sheet's link, showing it as a QR code, and adding the sheet of
// a link that is opened, pasted into the editor or already on the clipboard. A link never changes
// an existing sheet: accepting one always adds a new sheet. Every question is a SharingAlert
// opened without a nested event loop; its answer arrives later. Main thread only.
class SheetSharing : public QObject
{
    Q_OBJECT

public:
    static constexpr char const *addedColor = "DFFF57";

    // Installs the editor's paste hook: a pasted share link is offered as a new sheet before any
    // text is inserted.
    SheetSharing(PageLibrary &library, NotebookController &notebook, QObject *parent = nullptr);
    ~SheetSharing() override;

    // Answers "Open Sheet From Link…", "Share Sheet as Link" and "Share Sheet as QR Code…"; the
    // share commands act on the open sheet.
    void installCommands(CommandSet &commands);

    // The shared form of the sheet: its name, colour and text (the editor's text, unsaved edits
    // included, for the open sheet; the file's text for another).
    std::optional<ShareLink::Sheet> sharedSheet(const QString &pageID);
    void shareAsLink(const QString &pageID);
    void shareAsQRCode(const QString &pageID);
    void openFromLink();
    void openLink(const QString &text);
    // The paste hook: true when the pasted text is a share link and its offer has taken the paste
    // over.
    bool offerPastedLink(const QString &text);
    void addShared(const ShareLink::Sheet &sheet);

    // The question about adding the sheet, with its first button "Add Sheet".
    static SharingAlert *addAlert(const ShareLink::Sheet &sheet);
    // The first 6 lines of the text, each cut to 80 characters, "…" on a line of its own when
    // more lines follow.
    static QString preview(const QString &text);

    SendToPhoneController *qrPanel() const { return qrPanel_.get(); }

    // The system beep; a test counts it instead.
    std::function<void()> beep;
    // The drawer's part in adding a sheet: its search is cleared before, its rows are reloaded
    // (and scrolled to the new sheet) after.
    std::function<void()> clearSearch;
    std::function<void()> reloadRows;

signals:
    // An alert was shown; the self-check and the tests answer it.
    void alertShown(SharingAlert *alert);

private:
    void show(SharingAlert *alert, std::function<void(int)> then);
    QWidget *sheetWindow() const;

    PageLibrary &library_;
    NotebookController &notebook_;
    std::unique_ptr<SendToPhoneController> qrPanel_;
};

} // namespace devev
