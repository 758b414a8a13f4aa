// Colour texts, value set names, value texts and the layout previews.
#include "settings/AppLayout.h"
#include "settings/ColorHexText.h"
#include "settings/LayoutPickerRow.h"
#include "settings/SettingValueText.h"
#include "settings/StyleValueSets.h"

#include <QTest>

// These tests check the value functions alone: colour parsing and writing, raw names, slider texts
// and layout previews. No settings window is built.
class TestStyleValues : public QObject
{
    Q_OBJECT
private slots:
    void colorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "#RRGGBBAA", or empty for no colour
        QTest::newRow("six digits") << "#FEF3A4" << "#FEF3A4FF";
        QTest::newRow("without #") << "FEF3A4" << "#FEF3A4FF";
        QTest::newRow("lower case, blanks and line break") << "  #fef3a4\n" << "#FEF3A4FF";
        // Every '#' is dropped, not only a leading one, as the "##" and "FE#F3A4" rows show.
        QTest::newRow("two #") << "##FEF3A4" << "#FEF3A4FF";
        QTest::newRow("# inside") << "FE#F3A4" << "#FEF3A4FF";
        // Eight digits are read as RRGGBBAA and written back unchanged.
        QTest::newRow("eight digits: opacity last") << "#FEF3A480" << "#FEF3A480";
        QTest::newRow("five digits") << "#FEF3A" << "";
        QTest::newRow("seven digits") << "#FEF3A4F" << "";
        QTest::newRow("no digit after #") << "#" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no digit at the start") << "#GGGGGG" << "";
        // Every character left must be a digit: no colour is made of the digits before another.
        QTest::newRow("letters after digits") << "#FFFFZZ" << "";
        QTest::newRow("letters inside") << "#12GG56" << "";
        QTest::newRow("letters at the end") << "#FF00ZZ" << "";
        QTest::newRow("eight with a letter") << "#FEF3A4FG" << "";
        // "0x" fails because 'x' is not a hex digit, even though the rest is.
        QTest::newRow("0x prefix") << "0xFFFFFF" << "";
        QTest::newRow("blank inside") << "#FE F3A4" << "";
        QTest::newRow("named colour") << "yellow" << "";
    }
    void colorTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Parses the text, checks that a colour exists exactly when one is expected, then writes
        // it in the canonical form, so six-digit input gains an FF alpha.
        const std::optional<QColor> color = colorFromHexString(text);
        QCOMPARE(color.has_value(), !expected.isEmpty());
        if (color)
            QCOMPARE(*hexStringFromColor(*color), expected);
    }

    void writtenColorTexts_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("expected");
        // Half of 255 is 127.5, which is written as 0x80.
        QTest::newRow("half rounds up") << QColor::fromRgbF(1, 0.5, 0) << "#FF8000FF";
        QTest::newRow("default grey") << QColor(0xf5, 0xf5, 0xf5) << "#F5F5F5FF";
        QTest::newRow("partial opacity") << QColor(0x12, 0x34, 0x56, 128) << "#12345680";
        // An HSV colour is written as its RGB value, so any colour model produces the same text.
        QTest::newRow("other colour model") << QColor::fromHsv(0, 255, 255) << "#FF0000FF";
        // An invalid colour gives no text; value_or turns that into the empty expected string.
        QTest::newRow("invalid") << QColor() << "";
    }
    void writtenColorTexts()
    {
        QFETCH(QColor, color);
        QFETCH(QString, expected);
        QCOMPARE(hexStringFromColor(color).value_or(QString()), expected);
    }

    void valueSetNames()
    {
        using namespace StyleValues;
        // Raw names are matched exactly: case matters and blanks are not trimmed.
        QCOMPARE(fromRawValue<DescriptionFontStyle>("bold"), DescriptionFontStyle::bold);
        QCOMPARE(fromRawValue<DescriptionFontStyle>("Bold"), std::nullopt);
        QCOMPARE(fromRawValue<DescriptionFontStyle>(" bold"), std::nullopt);
        QCOMPARE(fromRawValue<DescriptionFontStyle>(""), std::nullopt);
        // Theme raw values are descriptive phrases, while font families use identifiers, so each
        // set has its own naming.
        QCOMPARE(fromRawValue<ColorTheme>("Black and White Monochrome"), ColorTheme::monochrome);
        QCOMPARE(fromRawValue<ColorTheme>("monochrome"), std::nullopt);
        QCOMPARE(fromRawValue<DescriptionFontFamily>("timesNewRoman"), DescriptionFontFamily::timesNewRoman);
        QCOMPARE(fromRawValue<DescriptionFontFamily>("Times New Roman"), std::nullopt);
        QCOMPARE(fromRawValue<NoteStyle>("default"), NoteStyle::default_);
        QCOMPARE(fromRawValue<NoteStyle>("Default"), std::nullopt);
        QCOMPARE(allCases<DescriptionFontFamily>().size(), 12);
        QCOMPARE(allCases<DescriptionFontFamily>().first(), DescriptionFontFamily::system);
        QCOMPARE(allCases<DescriptionFontFamily>().last(), DescriptionFontFamily::timesNewRoman);
        QCOMPARE(allCases<NumberedSignalsStyle>().first(), NumberedSignalsStyle::squareBrackets);
        QCOMPARE(colorThemeFromFlags(true, true), ColorTheme::invertedMonochrome);
        QCOMPARE(AppLayouts::fromRawValue("Left Sidebar, Split view (file list on top and code editor on bottom)"),
                 AppLayout::leftSplitVertical);
        // A layout's display name is not its raw value and is not accepted as one.
        QCOMPARE(AppLayouts::fromRawValue(LayoutPickerRow::displayName(AppLayout::leftSplitVertical)), std::nullopt);
    }

    void sliderTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        using namespace SettingValueText;
        // 0.57 × 100 falls just under 57 in floating point and is truncated, giving 56%.
        QTest::newRow("opacity truncates") << percent(0.57) << "56%";
        QTest::newRow("opacity full") << percent(1.0) << "100%";
        QTest::newRow("opacity none") << percent(0.0) << "0%";
        QTest::newRow("points truncate") << wholePoints(13.9) << "13 pt";
        QTest::newRow("padding") << wholePixels(12) << "12px";
        QTest::newRow("padding outside the slider") << wholePixels(24) << "24px";
        // Zero is written without a decimal, while 3 becomes "3.0px".
        QTest::newRow("zero width") << oneDecimalPixels(0) << "0px";
        QTest::newRow("half width") << oneDecimalPixels(0.5) << "0.5px";
        QTest::newRow("whole width") << oneDecimalPixels(3) << "3.0px";
        QTest::newRow("thickness") << oneDecimalSpacedPixels(2) << "2.0 px";
        QTest::newRow("arrowhead") << wholeSpacedPixels(20) << "20 px";
    }
    void sliderTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void layoutPreviewPanes()
    {
        // In a 60×40 preview, the left-and-main layout gives a 21-wide left pane and a second pane
        // starting at 24.
        const QList<QRectF> panes = LayoutPickerRow::paneRects(AppLayout::leftAndMain, QSizeF(60, 40));
        QCOMPARE(panes.size(), 2);
        QCOMPARE(panes.at(0), QRectF(0, 0, 21, 40));
        QCOMPARE(panes.at(1), QRectF(24, 0, 39, 40));
        // For every layout, the pane width fractions must add up to 1, so each preview fills its
        // width.
        for (AppLayout layout : AppLayouts::allCases()) {
            double share = 0;
            for (const LayoutPickerRow::Pane &pane : LayoutPickerRow::preview(layout))
                share += pane.widthFraction;
            QCOMPARE(share, 1.0);
        }
    }
};

// Only QCoreApplication is started, since none of these tests creates a widget.
QTEST_GUILESS_MAIN(TestStyleValues)
#include "tst_stylevalues.moc"
