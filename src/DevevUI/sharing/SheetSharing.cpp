/*
 * Sends sheets out as links or QR codes and takes them in from the clipboard, a typed link or a
 * paste into the text. Outgoing, the sheet's present state is gathered and encoded. Incoming, the
 * text is decoded first, the user sees a preview, and only the Add Sheet button creates anything.
 * The alerts don't block: show() runs a callback with the answer once the alert has closed.
 */
#include "sharing/SheetSharing.h"

#include "commands/CommandSet.h"
#include "notebook/NotebookController.h"
#include "notebook/StatusLine.h"
#include "sharing/SendToPhoneController.h"
#include "sharing/SharingAlert.h"
#include "storage/NameText.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "storage/ShownName.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

namespace devev {

namespace {

constexpr qsizetype previewLines = 6;
constexpr qsizetype previewLineCharacters = 80;

QString sharedSheetName()
{
    return QStringLiteral("Shared Sheet");
}

QString notALinkTitle()
{
    return QStringLiteral("This link doesn't hold a DEVEV sheet");
}

std::optional<ShareLink::Sheet> decoded(const QString &text)
{
    // Every UTF-16 unit takes at least one byte: a text this long is refused without converting
    // it, however much was pasted.
    if (static_cast<std::size_t>(text.size()) > ShareLink::maxLinkBytes)
        return std::nullopt;
    return ShareLink::sheetFrom(text.toStdString());
}

bool containsWhiteSpace(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

SheetSharing::SheetSharing(PageLibrary &library, NotebookController &notebook, QObject *parent)
    : QObject(parent)
    , beep(QApplication::beep)
    , library_(library)
    , notebook_(notebook)
{
    // The text view keeps this function and may outlive this object. The guarded pointer is then
    // null and the function returns false, the same answer as for text that holds no link.
    QPointer<SheetSharing> self(this);
    notebook_.textView()->onPasteText
        = [self](const QString &text) { return self && self->offerPastedLink(text); };
}

SheetSharing::~SheetSharing() = default;

void SheetSharing::installCommands(CommandSet &commands)
{
    // Read when a command runs, not when it is installed, so it acts on the sheet selected then;
    // no selection gives an empty ID. The handlers hold this object directly, so it must live as
    // long as they can be called.
    const auto openSheet = [this] { return library_.selectedID().value_or(QString()); };
    commands.setHandler(u"openFromLink", [this] { openFromLink(); });
    commands.setHandler(u"shareAsLink", [this, openSheet] { shareAsLink(openSheet()); });
    commands.setHandler(u"shareAsQRCode", [this, openSheet] { shareAsQRCode(openSheet()); });
}

std::optional<ShareLink::Sheet> SheetSharing::sharedSheet(const QString &pageID)
{
    const auto &pages = library_.pages();
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [&](const PageLibrary::Page &p) { return p.id == pageID; });
    if (page == pages.end())
        return std::nullopt;
    notebook_.notes().flush();
    // The selected sheet's text comes from the editor, so it includes what was just typed; another
    // sheet's comes from the library.
    const QString text
        = library_.selectedID() == pageID ? notebook_.textView()->text() : library_.text(pageID);
    ShareLink::Sheet sheet{page->name.toStdString(), text.toStdString(), std::nullopt};
    // A page without a colour makes a link without one, and addShared() then fills in its own on
    // the receiving side.
    if (page->color)
        sheet.color = page->color->toStdString();
    return sheet;
}

void SheetSharing::shareAsLink(const QString &pageID)
{
    const std::optional<ShareLink::Sheet> sheet = sharedSheet(pageID);
    const std::optional<std::string> link = sheet ? ShareLink::link(*sheet) : std::nullopt;
    // One path covers both a page that is not in the library and a sheet that makes no link; the
    // clipboard keeps what it had.
    if (!link) {
        if (beep)
            beep();
        return;
    }
    notebook_.answers().pasteboard().writeText(QString::fromStdString(*link));
    notebook_.statusLine().flashStatus(
        QStringLiteral("Link copied. Opening it adds this sheet in DEVEV."));
}

void SheetSharing::shareAsQRCode(const QString &pageID)
{
    const std::optional<ShareLink::Sheet> sheet = sharedSheet(pageID);
    std::unique_ptr<SendToPhoneController> panel
        = sheet ? SendToPhoneController::create(*sheet, notebook_.answers().sharedPasteboard())
                : nullptr;
    if (!panel) {
        if (beep)
            beep();
        return;
    }
    // The old panel closes only once the new one exists, so a sheet that can't be shared leaves an
    // open panel as it was.
    if (qrPanel_)
        qrPanel_->done();
    qrPanel_ = std::move(panel);
    QWidget *root = notebook_.rootView();
    QWidget *window = root ? root->window() : nullptr;
    // window() returns the root view itself when that has no window around it; the panel then
    // opens on its own.
    qrPanel_->present(window != root ? window : nullptr);
}

void SheetSharing::openFromLink()
{
    const QString onClipboard
        = notebook_.answers().pasteboard().text().value_or(QString()).trimmed();
    // The quick search spares other clipboard text the decoding. A usable link skips the question
    // for one, but openLink() still asks before adding its sheet.
    if (onClipboard.contains(QStringLiteral("#s=1.")) && decoded(onClipboard)) {
        openLink(onClipboard);
        return;
    }
    auto *alert = new SharingAlert;
    alert->setTitle(QStringLiteral("Open Sheet From Link"));
    alert->setInformativeText(QStringLiteral(
        "Paste a DEVEV share link. Its sheet is added as a new sheet, and none of yours change."));
    auto *field = new QLineEdit;
    field->setFixedSize(300, 24);
    field->setPlaceholderText(
        QString::fromUtf8(ShareLink::base.data(), static_cast<qsizetype>(ShareLink::base.size()))
        + QStringLiteral("#s=1…"));
    alert->setAccessory(field);
    alert->addButton(QStringLiteral("Open"));
    alert->addButton(QStringLiteral("Cancel"));
    field->setFocus();
    QPointer<QLineEdit> typed(field);
    show(alert, [this, typed](int response) {
        // The text is copied here because the alert, already due for deletion, takes the field
        // with it. With this object as the timer's context, the call is dropped if the object goes
        // first.
        if (response != SharingAlert::firstButtonResponse || !typed)
            return;
        // The next question opens once this one is gone.
        QTimer::singleShot(0, this, [this, text = typed->text()] { openLink(text); });
    });
}

void SheetSharing::openLink(const QString &text)
{
    const std::optional<ShareLink::Sheet> sheet = decoded(text.trimmed());
    if (!sheet) {
        auto *alert = new SharingAlert;
        alert->setTitle(notALinkTitle());
        alert->addButton(QStringLiteral("OK"));
        // There is nothing to do with the answer, but show() still disposes of the alert.
        show(alert, [](int) {});
        return;
    }
    SharingAlert *alert = addAlert(*sheet);
    alert->addButton(QStringLiteral("Cancel"));
    // The sheet is copied into the callback, since the local one is gone by the time the user
    // answers.
    show(alert, [this, sheet = *sheet](int response) {
        if (response == SharingAlert::firstButtonResponse)
            addShared(sheet);
    });
}

bool SheetSharing::offerPastedLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Stricter than openLink(), as this judges ordinary pastes: "see #s=1.abc" contains a space
    // and so stays text, while line breaks around a lone link are trimmed and don't matter.
    if (!trimmed.contains(QStringLiteral("#s=1.")) || containsWhiteSpace(trimmed))
        return false;
    const std::optional<ShareLink::Sheet> sheet = decoded(trimmed);
    if (!sheet)
        return false;
    SharingAlert *alert = addAlert(*sheet);
    // The order fixes the answers: Add Sheet, from addAlert(), is 1000, Paste as Text 1001 and
    // Cancel 1002. Cancel and Escape match neither branch below, so nothing is pasted or added.
    alert->addButton(QStringLiteral("Paste as Text"));
    alert->addButton(QStringLiteral("Cancel"));
    // The callback keeps the text as it was pasted, with the outer spaces that the trimmed copy
    // lost.
    show(alert, [this, sheet = *sheet, text](int response) {
        if (response == SharingAlert::firstButtonResponse)
            addShared(sheet);
        else if (response == SharingAlert::firstButtonResponse + 1)
            notebook_.textView()->pasteText(text);
    });
    // True says the paste is dealt with here, although the user has yet to answer.
    return true;
}

void SheetSharing::addShared(const ShareLink::Sheet &sheet)
{
    // The open sheet is flushed first, before the library gains a page and the notebook turns to
    // another store.
    notebook_.notes().flush();
    if (clearSearch)
        clearSearch();
    const PageLibrary::Page page = library_.create(platform::currentInstant(), false);
    library_.rename(page.id, sheet.name ? QString::fromStdString(*sheet.name) : sharedSheetName());
    library_.setColor(page.id, QString::fromStdString(sheet.color.value_or(addedColor)));
    const std::shared_ptr<NoteStore> store = library_.store(page.id);
    // The new page's text goes in through its own store and is flushed before the rows reload and
    // the notebook switches.
    store->textDidChange(QString::fromStdString(sheet.text));
    store->flush();
    if (reloadRows)
        reloadRows();
    // The selection is read back from the library, not assumed to be the new page; with none, the
    // notebook stays where it is.
    if (const std::optional<QString> selected = library_.selectedID())
        notebook_.switchTo(library_.store(*selected));
}

SharingAlert *SheetSharing::addAlert(const ShareLink::Sheet &sheet)
{
    auto *alert = new SharingAlert;
    const QString name = sheet.name ? QString::fromStdString(*sheet.name) : sharedSheetName();
    // The name is the link's: any text at all.
    alert->setTitle(QStringLiteral("Add ") + quotedName(name) + QStringLiteral(" from a link?"));
    const QString text = QString::fromStdString(sheet.text);
    alert->setInformativeText(text.isEmpty() ? QStringLiteral("It's an empty sheet.")
                                             : preview(text));
    // Added here so that it is the first button in every alert of this kind; the callbacks rely on
    // its answer being firstButtonResponse. Callers add theirs after it.
    alert->addButton(QStringLiteral("Add Sheet"));
    return alert;
}

QString SheetSharing::preview(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList kept;
    for (qsizetype i = 0; i < std::min(previewLines, lines.size()); ++i)
        kept.append(nametext::leadingCharacters(lines[i], previewLineCharacters));
    QString shown = kept.join(QLatin1Char('\n'));
    // Six lines show whole, seven show six and the mark. A line break after the sixth line counts
    // too, since split() then gives an empty seventh.
    if (lines.size() > previewLines)
        shown += QStringLiteral("\n…");
    return shown;
}

QWidget *SheetSharing::sheetWindow() const
{
    QWidget *root = notebook_.rootView();
    QWidget *window = root ? root->window() : nullptr;
    // Null tells show() that no window can take a sheet: there is none around the root view, or it
    // is hidden.
    if (!window || window == root || !window->isVisible())
        return nullptr;
    // A window holds one sheet at a time.
    for (const QDialog *dialog : window->findChildren<QDialog *>(Qt::FindDirectChildrenOnly)) {
        // The QR panel is such a dialog while it is open on this window.
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
            return nullptr;
    }
    return window;
}

void SheetSharing::show(SharingAlert *alert, std::function<void(int)> then)
{
    // The notebook's window owns the alert either way; only a window free to take a sheet gets
    // it as one, otherwise it holds up the whole application.
    QWidget *window = sheetWindow();
    QWidget *root = notebook_.rootView();
    // The flags are passed again so that the alert stays a window of its own under its new parent.
    alert->setParent(window ? window : root ? root->window() : nullptr, alert->windowFlags());
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The alert may outlive this object. The answer is then dropped, but the alert is still
    // deleted.
    QPointer<SheetSharing> self(this);
    connect(alert, &QDialog::finished, alert, [alert, self, then = std::move(then)](int response) {
        // Deleted later, not at once, because this runs inside the alert's own signal.
        alert->deleteLater();
        if (self)
            then(response);
    });
    // open() returns without waiting, so listeners receive the alert while it is still unanswered.
    alert->open();
    emit alertShown(alert);
}

} // namespace devev
