#include "storage/Preferences.h"
#include "testsupport/ui/NotebookHarness.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>

namespace devev::testing {
namespace {

// Whether an installed font has every character of the text.
bool someFontHas(const QString &text)
{
    for (const QString &family : QFontDatabase::families()) {
        const QRawFont raw = QRawFont::fromFont(QFont(family));
        bool all = raw.isValid();
        for (const QChar character : text)
            all = all && raw.supportsCharacter(character);
        if (all)
            return true;
    }
    return false;
}

// The glyphs the editor set for its first line: none may be the missing-glyph box (index 0).
std::vector<quint32> glyphsOfFirstLine(NotebookTextView &editor)
{
    std::vector<quint32> glyphs;
    editor.lineGeometry().lineMetrics(); // lays the text out
    const QTextBlock block = editor.document()->firstBlock();
    for (const QGlyphRun &run : block.layout()->lineAt(0).glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes())
            glyphs.push_back(glyph);
    }
    return glyphs;
}

TEST(EditorFonts, ScriptsTheEditorFontLacksDrawFromAnInstalledFontInEitherWeight)
{
    const QString samples[] = {
        QStringLiteral("שלום"),   // Hebrew
        QStringLiteral("Ωμέγα"),  // Greek
        QStringLiteral("Привет"), // Cyrillic
    };
    for (const QString &sample : samples) {
        SCOPED_TRACE(sample.toStdString());
        if (!someFontHas(sample)) {
            GTEST_LOG_(INFO) << "no installed font has these letters";
            continue;
        }
        for (const double size : {18.0, 30.0}) {
            NotebookHarness harness;
            harness.launch();
            harness.prefs().setFontSize(static_cast<int>(size));
            type(&harness.editor(), sample);
            const auto glyphs = glyphsOfFirstLine(harness.editor());
            ASSERT_EQ(glyphs.size(), static_cast<std::size_t>(sample.size()));
            for (const quint32 glyph : glyphs)
                EXPECT_NE(glyph, 0u);
        }
    }
    // The fonts keep their weights: the list only adds where to look for missing letters.
    EXPECT_EQ(Theme::editorFont(18).weight(), QFont::Light);
    EXPECT_EQ(Theme::smallFont(18).weight(), QFont::Normal);
    EXPECT_EQ(Theme::editorFont(18).families().front(), Theme::monospacedFamily());
}

} // namespace
} // namespace devev::testing
