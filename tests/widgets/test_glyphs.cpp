// The button glyphs are compiled in as XPM; their PNG files are what gets
// edited. The two must not drift apart.

#include <gtest/gtest.h>

#include <QImage>

#include "Controls.h"

namespace {

// Each glyph index from 0 to kGlyphCount minus one is checked at both densities.
TEST(Glyphs, TheCompiledInGlyphsAreTheirPngFiles)
{
    for (int n = 0; n < forms::TImageList::kGlyphCount; ++n)
        for (bool dense : {false, true}) {
            const QString file = QStringLiteral(KV_GLYPH_DIR "/glyph%1%2.png").arg(n).arg(dense ? "@2x" : "");
            SCOPED_TRACE(file.toStdString());
            const QImage png(file);
            ASSERT_FALSE(png.isNull());
            // Both images go to RGB32 first, so only their colours are compared, not their
            // formats.
            EXPECT_EQ(forms::TImageList::Glyph(n, dense).convertToFormat(QImage::Format_RGB32),
                      png.convertToFormat(QImage::Format_RGB32))
                << "run scripts/glyphs_to_xpm.py after changing a glyph";
        }
    // One past the last index gives a null image.
    EXPECT_TRUE(forms::TImageList::Glyph(forms::TImageList::kGlyphCount, false).isNull());
}

TEST(Glyphs, MagentaIsSeeThrough)
{
    forms::TImageList list;
    list.LoadResourceGlyphs(forms::TImageList::kGlyphCount);
    ASSERT_EQ(list.Count(), forms::TImageList::kGlyphCount);
    for (int n = 0; n < list.Count(); ++n) {
        const QImage drawn = list.Image(n).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage source = forms::TImageList::Glyph(n, false);
        ASSERT_EQ(drawn.size(), QSize(15, 15));
        // Each pixel is see-through when drawn exactly when its source pixel is pure magenta, so
        // both directions are checked.
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 15; ++x)
                EXPECT_EQ(qAlpha(drawn.pixel(x, y)) == 0, source.pixel(x, y) == qRgb(255, 0, 255))
                    << "glyph " << n << " at " << x << "," << y;
    }
}

} // namespace
