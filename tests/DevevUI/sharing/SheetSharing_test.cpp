/*
 * Checks sharing from both ends: a sheet going out as a link or QR code, and a link coming in
 * through paste, the clipboard or a prompt. Outgoing tests decode what lands on the fake clipboard
 * or in the QR panel and compare it with the sheet. Incoming tests read the alert that sharing
 * shows, press one of its buttons and then look at the library, the editor and the file. The
 * harness keeps alerts in order, so a prompt followed by a question counts as two. Most tests
 * build a fresh harness, which starts with one open sheet and a known clipboard text.
 */
#include "SharingHarness.h"
#include "notebook/StatusLine.h"
#include "sharing/SendToPhoneController.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace devev::testing {
namespace {

// The sample most tests send, in the order name, text, colour. Its text has three lines and no
// final newline, so it fits the preview whole and can be compared with the alert's text as it
// stands.
const ShareLink::Sheet budget{"Budget", "Rent $1200\nFood $400\nTotal", "ABCDEF"};

QString linkCopiedText()
{
    return QStringLiteral("Link copied. Opening it adds this sheet in DEVEV.");
}

// Pastes through the editor's own Paste, from the notebook's clipboard.
void paste(SharingHarness &harness, const QString &text)
{
    // The notebook and the harness share one fake clipboard, so Ctrl+V in the editor reads what is
    // set here. Setting it also counts in `writes()`.
    harness.clipboard.setContent(text);
    pressKey(&harness.editor(), Qt::Key_V, Qt::ControlModifier);
}

TEST(SheetSharing, ShareAsLinkCopiesTheEditorsTextWithTheSheetsNameAndColour)
{
    SharingHarness harness;
    const QString id = *harness.library->selectedID();
    harness.library->rename(id, QStringLiteral("Budget"));
    harness.library->setColor(id, QStringLiteral("FF6B6B"));
    type(&harness.editor(), QStringLiteral("Rent $1200\nTotal"));

    ASSERT_TRUE(harness.commands.trigger(u"shareAsLink"));
    const QString link = harness.clipboard.content();
    // The sheet follows the '#', in the part of an address that browsers do not send to the
    // server.
    EXPECT_TRUE(link.startsWith(QString::fromUtf8(ShareLink::base.data(), ShareLink::base.size())
                                + QStringLiteral("#s=1.")))
        << link.toStdString();
    const std::optional<ShareLink::Sheet> sheet = ShareLink::sheetFrom(link.toStdString());
    ASSERT_TRUE(sheet);
    // The unsaved edit travels too.
    EXPECT_EQ(sheet->text, "Rent $1200\nTotal");
    EXPECT_EQ(sheet->name, "Budget");
    EXPECT_EQ(sheet->color, "FF6B6B");
    // A copy has no visible effect of its own, so the status line has to confirm it.
    EXPECT_EQ(harness.notebook->statusLine().saveLabel()->text(), linkCopiedText());
}

TEST(SheetSharing, ASheetThatIsNotOpenSharesItsFilesText)
{
    SharingHarness harness;
    const QString open = *harness.library->selectedID();
    const PageLibrary::Page other = harness.library->create(platform::currentInstant(), false);
    harness.library->store(other.id)->textDidChange(QStringLiteral("on disk"));
    // The flush writes the text to the file before it is shared. Without it the text could still
    // be waiting in the store.
    harness.library->store(other.id)->flush();
    // Selecting the first sheet again makes sure the editor holds a different one, so "on disk"
    // cannot come from the editor.
    harness.library->select(open);

    harness.sharing->shareAsLink(other.id);
    const auto sheet = ShareLink::sheetFrom(harness.clipboard.content().toStdString());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text, "on disk");
    EXPECT_EQ(sheet->name, other.name.toStdString());
    // No colour was set on this sheet, and the link leaves it out instead of carrying a default.
    EXPECT_EQ(sheet->color, std::nullopt);
}

TEST(SheetSharing, NothingToShareBeepsAndKeepsTheClipboard)
{
    SharingHarness harness;
    // Each of the two calls must beep once, leave the clipboard as it was and open no panel.
    harness.sharing->shareAsLink(QStringLiteral("NO-SUCH-SHEET"));
    harness.sharing->shareAsQRCode(QStringLiteral("NO-SUCH-SHEET"));
    EXPECT_EQ(harness.beeps, 2);
    EXPECT_EQ(harness.clipboard.content(), QStringLiteral("earlier clipboard text"));
    EXPECT_EQ(harness.sharing->qrPanel(), nullptr);
}

TEST(SheetSharing, APastedLinkAsksBeforeAnythingIsInserted)
{
    SharingHarness harness;
    type(&harness.editor(), QStringLiteral("12 + 3\n"));
    const std::size_t sheetsBefore = harness.library->pages().size();
    // The spaces in front and the newline behind do not stop the text from counting as a lone
    // link.
    paste(harness, QStringLiteral("  ") + qLinkOf(budget) + QStringLiteral("\n"));

    SharingAlert *alert = harness.openAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("Add “\u2068Budget\u2069” from a link?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Rent $1200\nFood $400\nTotal"));
    EXPECT_EQ(alert->buttonTitles(),
              QStringList({QStringLiteral("Add Sheet"), QStringLiteral("Paste as Text"),
                           QStringLiteral("Cancel")}));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // The paste is held back while the question is open: the editor still has just the typed line.
    EXPECT_EQ(harness.editor().text(), QStringLiteral("12 + 3\n"));

    SharingHarness::answer(alert, QStringLiteral("Add Sheet"));
    ASSERT_EQ(harness.library->pages().size(), sheetsBefore + 1);
    const QString added = *harness.library->selectedID();
    const PageLibrary::Page *page = harness.page(added);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->name, QStringLiteral("Budget"));
    EXPECT_EQ(page->color, QStringLiteral("ABCDEF"));
    EXPECT_EQ(page->group, std::nullopt);
    // The text is in the new sheet's file as soon as the button is pressed, with no flush by the
    // test.
    EXPECT_EQ(fileText(harness.library->store(added)->path()),
              QStringLiteral("Rent $1200\nFood $400\nTotal"));
    // The new sheet is open in the editor; the earlier one kept its text.
    EXPECT_EQ(harness.notebook->notes().path(), harness.library->store(added)->path());
    EXPECT_EQ(harness.editor().text(), QStringLiteral("Rent $1200\nFood $400\nTotal"));
    // The earlier sheet is now last in the list, so the added one was put in front of it.
    EXPECT_EQ(harness.library->text(harness.library->pages().back().id),
              QStringLiteral("12 + 3\n"));
}

TEST(SheetSharing, PasteAsTextInsertsTheLinkExactlyAsPasted)
{
    SharingHarness harness;
    type(&harness.editor(), QStringLiteral("see "));
    // The blanks around the link are ignored when it is recognised but belong to the pasted text,
    // so they must come back unchanged.
    const QString pasted = QStringLiteral("  ") + qLinkOf(budget) + QStringLiteral(" ");
    paste(harness, pasted);
    ASSERT_TRUE(harness.openAlert());
    SharingHarness::answer(harness.openAlert(), QStringLiteral("Paste as Text"));
    EXPECT_EQ(harness.editor().text(), QStringLiteral("see ") + pasted);
    EXPECT_EQ(harness.library->pages().size(), 1u);

    // A second paste in the same notebook gets its own question. Cancel drops it: neither the text
    // nor the number of sheets changes.
    paste(harness, qLinkOf(budget));
    ASSERT_TRUE(harness.openAlert());
    SharingHarness::answer(harness.openAlert(), QStringLiteral("Cancel"));
    EXPECT_EQ(harness.editor().text(), QStringLiteral("see ") + pasted);
    EXPECT_EQ(harness.library->pages().size(), 1u);
}

TEST(SheetSharing, TextThatIsNoLonelyLinkPastesWithoutAQuestion)
{
    const QString link = qLinkOf(budget);
    // The first two have words next to the link. The third has the marker but an unreadable
    // payload, so the marker alone is not enough for an offer. The fourth is plain text, and the
    // last is a link with its version written as 01.
    const QString pastes[] = {
        link + QStringLiteral(" and more words"),
        QStringLiteral("open ") + link,
        QStringLiteral("https://roravazivav.com/devev/app/#s=1.broken"),
        QStringLiteral("5 + 5"),
        // The offer looks for the literal marker only, though the reader takes other forms.
        QString(link).replace(QStringLiteral("#s=1."), QStringLiteral("#s=01.")),
    };
    for (const QString &text : pastes) {
        // A new harness for each text keeps an alert or editor text from one case out of the next.
        SharingHarness harness;
        paste(harness, text);
        EXPECT_EQ(harness.openAlert(), nullptr) << text.toStdString();
        EXPECT_EQ(harness.editor().text(), text);
    }
}

TEST(SheetSharing, ASheetWithoutNameOrColourIsAddedAsSharedSheet)
{
    SharingHarness harness;
    // The open sheet lies in a folder; the added one does not go into it.
    const QString folder = harness.library->createGroup().id;
    harness.library->place(*harness.library->selectedID(), folder, std::nullopt);
    // `openLink` skips the clipboard and the editor. Nothing was pasted, so the question below has
    // no "Paste as Text" button.
    harness.sharing->openLink(qLinkOf({std::nullopt, "", std::nullopt}));
    SharingAlert *alert = harness.openAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("Add “\u2068Shared Sheet\u2069” from a link?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("It's an empty sheet."));
    EXPECT_EQ(alert->buttonTitles(),
              QStringList({QStringLiteral("Add Sheet"), QStringLiteral("Cancel")}));
    SharingHarness::answer(alert, QStringLiteral("Add Sheet"));
    const PageLibrary::Page *page = harness.page(*harness.library->selectedID());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->name, QStringLiteral("Shared Sheet"));
    // The link carried no colour, so the added sheet gets this default.
    EXPECT_EQ(page->color, QStringLiteral("DFFF57"));
    EXPECT_EQ(page->group, std::nullopt);
    // Even a sheet without text gets its file at once.
    EXPECT_TRUE(QFileInfo::exists(harness.library->store(page->id)->path()));
}

TEST(SheetSharing, ThePreviewShowsTheFirstSixLinesOfEightyCharacters)
{
    struct Case
    {
        QString text;
        QString preview;
    };
    const QString hundred = QString(100, QLatin1Char('x'));
    // Ten lines are cut to six and a line with "…" is added, while exactly six stay as they are,
    // without one. Empty lines count and a final newline is kept. A line of 100 is cut to 80 with
    // no mark. In the last case "e" and its accent are one character, the 80th, so both stay and
    // only "z" goes: 81 code units for 80 characters.
    const Case cases[] = {
        {QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"), QStringLiteral("1\n2\n3\n4\n5\n6\n…")},
        {QStringLiteral("1\n2\n3\n4\n5\n6"), QStringLiteral("1\n2\n3\n4\n5\n6")},
        {QStringLiteral("a\n\n\nb\n"), QStringLiteral("a\n\n\nb\n")},
        {hundred, QString(80, QLatin1Char('x'))},
        {QString(79, QLatin1Char('x')) + QStringLiteral("e\u0301z"),
         QString(79, QLatin1Char('x')) + QStringLiteral("e\u0301")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SheetSharing::preview(c.text), c.preview) << c.text.toStdString();
}

// The label that shows the alert's informative text.
QLabel *informativeLabel(SharingAlert *alert)
{
    // The label is found by comparing texts, so a label whose text differs from
    // `informativeText()` gives null. Callers assert on the result before they use it.
    for (QLabel *label : alert->findChildren<QLabel *>()) {
        if (label->text() == alert->informativeText())
            return label;
    }
    return nullptr;
}

TEST(SheetSharing, TheQuestionShowsEveryPreviewLineWholeWithinTheScreen)
{
    // Eighty characters without a place to wrap, wider than the alert's usual text.
    const QString line = QStringLiteral("0123456789").repeated(8);
    SharingHarness harness;
    harness.sharing->openLink(
        qLinkOf({"Long", (line + QStringLiteral("\nshort")).toStdString(), std::nullopt}));
    SharingAlert *alert = harness.openAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->informativeText(), line + QStringLiteral("\nshort"));
    QLabel *text = informativeLabel(alert);
    ASSERT_TRUE(text);
    // The label is wide enough for the line: it takes two lines, as the text has.
    const QFontMetrics metrics(text->font());
    // The label must be wider than the 80 characters in its own font, since they offer no place to
    // break.
    EXPECT_GT(text->width(), metrics.horizontalAdvance(line));
    // At four times the line's width nothing can wrap, so the height there is that of the two
    // lines. The same height at the real width proves that nothing wraps there either.
    EXPECT_EQ(text->heightForWidth(text->width()),
              text->heightForWidth(metrics.horizontalAdvance(line) * 4));
    // The available area leaves out space the system reserves, such as a task bar, and the frame
    // geometry includes the title bar and borders, so the whole window has to fit.
    const QRect screen = alert->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(alert->frameGeometry()))
        << alert->frameGeometry().width() << " wide on a screen " << screen.width() << " wide";

    // A short text keeps the usual width.
    SharingHarness::answer(alert, QStringLiteral("Cancel"));
    // The second question comes from the same sharing object, so the width needed for the long
    // line must not carry over.
    harness.sharing->openLink(qLinkOf(budget));
    ASSERT_TRUE(harness.openAlert());
    ASSERT_TRUE(informativeLabel(harness.openAlert()));
    EXPECT_EQ(informativeLabel(harness.openAlert())->width(), 320);
}

TEST(SheetSharing, ALinkWithACharacterOfTooManyCodePointsIsNoSheet)
{
    // A letter with 40 accents: the reader refuses it, as it refuses one with a million.
    std::string accents;
    // Together with the "a" this makes one visible character of 41 code points. The link can still
    // be written; it is the reading that fails.
    for (int i = 0; i < 40; ++i)
        accents += "\u0301";
    const QString link = qLinkOf({"Zalgo", "a" + accents, std::nullopt});
    SharingHarness harness;
    harness.sharing->openLink(link);
    ASSERT_TRUE(harness.openAlert());
    // Opening and pasting treat the same bad link differently: `openLink` has to answer with an
    // alert, while a paste goes through silently as text.
    EXPECT_EQ(harness.openAlert()->title(), QStringLiteral("This link doesn't hold a DEVEV sheet"));
    SharingHarness::answer(harness.openAlert(), QStringLiteral("OK"));
    // Pasted, it is text like any other.
    paste(harness, link);
    EXPECT_EQ(harness.openAlert(), nullptr);
    EXPECT_EQ(harness.editor().text(), link);
}

TEST(SheetSharing, OpenSheetFromLinkTakesALinkOnTheClipboardAtOnce)
{
    SharingHarness harness;
    EXPECT_EQ(harness.commands.action(u"openFromLink")->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+O")));
    // Blanks and newlines around the link are ignored here as they are in a paste.
    harness.clipboard.setContent(QStringLiteral("\n ") + qLinkOf(budget) + QStringLiteral(" \n"));
    ASSERT_TRUE(harness.commands.trigger(u"openFromLink"));
    // With a link on the clipboard the command goes straight to the question, and the prompt for a
    // link is skipped.
    SharingAlert *alert = harness.openAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("Add “\u2068Budget\u2069” from a link?"));
    SharingHarness::answer(alert, QStringLiteral("Add Sheet"));
    EXPECT_EQ(harness.page(*harness.library->selectedID())->name, QStringLiteral("Budget"));
}

TEST(SheetSharing, OpenSheetFromLinkAsksForALinkOtherwise)
{
    SharingHarness harness;
    // The clipboard still holds the harness's first text, which is no link, so the command has to
    // ask.
    ASSERT_TRUE(harness.commands.trigger(u"openFromLink"));
    SharingAlert *prompt = harness.openAlert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), QStringLiteral("Open Sheet From Link"));
    EXPECT_EQ(
        prompt->informativeText(),
        QStringLiteral("Paste a DEVEV share link. Its sheet is added as a new sheet, and none "
                       "of yours change."));
    EXPECT_EQ(prompt->buttonTitles(),
              QStringList({QStringLiteral("Open"), QStringLiteral("Cancel")}));
    auto *field = qobject_cast<QLineEdit *>(prompt->accessory());
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->placeholderText(),
              QString::fromUtf8(ShareLink::base.data(), ShareLink::base.size())
                  + QStringLiteral("#s=1…"));
    EXPECT_EQ(field->size(), QSize(300, 24));
    // `focusWidget()` gives the widget that has the focus inside the dialog, even when the
    // dialog's window is not the active one.
    EXPECT_EQ(prompt->focusWidget(), field);

    type(field, QStringLiteral("  ") + qLinkOf(budget));
    // Return in the field acts as the Open button, so a link can be typed and confirmed from the
    // keyboard.
    pressKey(field, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(prompt->isVisible());
    // The question may come after the prompt has closed, from the event loop, so the test has to
    // wait. The prompt is the first entry in `alerts` and stays counted after it closes, which
    // makes the question the second.
    ASSERT_TRUE(
        spinUntil([&] { return harness.alerts.size() == 2 && harness.openAlert(); }, 10000));
    EXPECT_EQ(harness.openAlert()->title(),
              QStringLiteral("Add “\u2068Budget\u2069” from a link?"));
    SharingHarness::answer(harness.openAlert(), QStringLiteral("Add Sheet"));
    EXPECT_EQ(harness.page(*harness.library->selectedID())->name, QStringLiteral("Budget"));
    // A link typed into the prompt must not pass through the clipboard.
    EXPECT_EQ(harness.clipboard.content(), QStringLiteral("earlier clipboard text"));
}

TEST(SheetSharing, ABadLinkSaysItHoldsNoSheet)
{
    const QString link = qLinkOf(budget);
    // In order: no link at all, a link cut short by five characters, an unknown version 2, a
    // capital S in the marker, a payload of characters that do not decode, and an empty field.
    // They all get the same answer.
    const QString typed[] = {
        QStringLiteral("hello"),
        link.left(link.size() - 5),
        QString(link).replace(QStringLiteral("#s=1."), QStringLiteral("#s=2.")),
        QString(link).replace(QStringLiteral("#s=1."), QStringLiteral("#S=1.")),
        QStringLiteral("https://roravazivav.com/devev/app/#s=1.%%%"),
        QString(),
    };
    for (const QString &text : typed) {
        SharingHarness harness;
        harness.commands.trigger(u"openFromLink");
        auto *field = qobject_cast<QLineEdit *>(harness.openAlert()->accessory());
        field->setText(text);
        SharingHarness::answer(harness.openAlert(), QStringLiteral("Open"));
        ASSERT_TRUE(
            spinUntil([&] { return harness.alerts.size() == 2 && harness.openAlert(); }, 10000));
        SharingAlert *alert = harness.openAlert();
        EXPECT_EQ(alert->title(), QStringLiteral("This link doesn't hold a DEVEV sheet"));
        EXPECT_TRUE(alert->informativeText().isEmpty());
        EXPECT_EQ(alert->buttonTitles(), QStringList({QStringLiteral("OK")}));
        SharingHarness::answer(alert, QStringLiteral("OK"));
        EXPECT_EQ(harness.library->pages().size(), 1u);
        EXPECT_EQ(harness.clipboard.content(), QStringLiteral("earlier clipboard text"));
        // Comparing the content would miss a write of the same text, so the writes are counted
        // too. Zero means none came after the harness's first text.
        EXPECT_EQ(harness.clipboard.writes(), 0);
    }
}

TEST(SheetSharing, CancelOrEscapeAddsNothing)
{
    SharingHarness harness;
    harness.sharing->openLink(qLinkOf(budget));
    SharingHarness::answer(harness.openAlert(), QStringLiteral("Cancel"));
    harness.sharing->openLink(qLinkOf(budget));
    pressKey(harness.openAlert(), Qt::Key_Escape);
    EXPECT_EQ(harness.openAlert(), nullptr);
    harness.commands.trigger(u"openFromLink");
    pressKey(harness.openAlert(), Qt::Key_Escape);
    // The answer to a prompt can arrive through the event loop, so the loop runs for a moment.
    // Without this, a follow-up alert after Escape would go unnoticed.
    spinEventLoop(20);
    EXPECT_EQ(harness.openAlert(), nullptr);
    EXPECT_EQ(harness.library->pages().size(), 1u);
}

TEST(SheetSharing, ShareAsQRCodeReplacesAnEarlierPanel)
{
    SharingHarness harness;
    harness.library->rename(*harness.library->selectedID(), QStringLiteral("Budget"));
    ASSERT_TRUE(harness.commands.trigger(u"shareAsQRCode"));
    // A guarded pointer, because replacing the panel may delete this dialog. It then turns null
    // instead of dangling, and the check below accepts both a deleted dialog and a hidden one.
    QPointer<QDialog> first = harness.sharing->qrPanel()->panel();
    ASSERT_TRUE(first && first->isVisible());
    EXPECT_EQ(first->parentWidget(), harness.window);
    EXPECT_EQ(harness.sharing->qrPanel()->titleLabel()->text(),
              QStringLiteral("Scan to Open “\u2068Budget\u2069”"));

    type(&harness.editor(), QStringLiteral("later edit"));
    harness.sharing->shareAsQRCode(*harness.library->selectedID());
    EXPECT_TRUE(!first || !first->isVisible());
    ASSERT_TRUE(harness.sharing->qrPanel()->panel()->isVisible());
    // The second code must be made from the editor's present text, not from the link of the first
    // panel.
    EXPECT_EQ(ShareLink::sheetFrom(harness.sharing->qrPanel()->link().toStdString())->text,
              "later edit");
}

} // namespace
} // namespace devev::testing
