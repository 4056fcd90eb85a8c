// Tests of the localized text tables: lookups, loading, building, and the
// interface language taken from the environment.
#include "LocaleTexts.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using quarvin::LocalItems;
using quarvin::LocaleTexts;

// Test fixture with one shared LocaleTexts, built once in initTestCase and only read by the lookup
// tests. Tests that load or build work on local objects of their own, so the shared tables never
// change during the run.
class TestLocaleTexts : public QObject
{
    Q_OBJECT

public:
    // Picks a table in data-driven rows; it is stored as int because the QTest columns are
    // declared int.
    enum Table { Caption, Hint, About, Message };

private:
    // Maps a data-row value to its table. Any value other than Caption, Hint or About falls
    // through to messageTexts, so an unexpected value reads messages instead of failing.
    const LocalItems &table(int which) const
    {
        switch (which) {
        case Caption:
            return m_texts.captionTexts;
        case Hint:
            return m_texts.hintTexts;
        case About:
            return m_texts.aboutTexts;
        default:
            return m_texts.messageTexts;
        }
    }

    // Flattens all four tables into one list: for each table its row count, then the Russian and
    // English text of every row. A two-row table adds five entries. Two builds compare equal only
    // when every count and every text match.
    static QStringList allTexts(const LocaleTexts &texts)
    {
        QStringList out;
        for (const LocalItems *t : {&texts.captionTexts, &texts.hintTexts, &texts.aboutTexts,
                                    &texts.messageTexts}) {
            out << QString::number(t->rowCount());
            for (int row = 0; row < t->rowCount(); ++row)
                out << t->itemText(row, QStringLiteral("rus")) << t->itemText(row, QStringLiteral("eng"));
        }
        return out;
    }

    // Built in initTestCase after QUARVIN_LANG is set to eng.
    LocaleTexts m_texts;

private slots:
    void initTestCase()
    {
        // The language is read once per run, so set it before anything asks.
        qputenv("QUARVIN_LANG", "eng");
        m_texts.build();
    }

    // The six report column titles sit in caption rows 13 to 18, so column 0 reads row 13 ("File
    // Name") and column 5 reads row 18 ("Comments").
    void englishInterfaceFromEnvironment()
    {
        const QString language = quarvin::uiLanguage();
        QCOMPARE(language, QStringLiteral("eng"));

        const QStringList titles{QStringLiteral("File Name"), QStringLiteral("Size, kB"),
                                 QStringLiteral("Created"),   QStringLiteral("Changed"),
                                 QStringLiteral("Attributes"), QStringLiteral("Comments")};
        for (int column = 0; column < titles.size(); ++column)
            QCOMPARE(m_texts.captionTexts.itemText(13 + column, language), titles.at(column));
        QCOMPARE(m_texts.captionTexts.itemText(11, language), QStringLiteral("Help"));
        QCOMPARE(m_texts.hintTexts.itemText(11, language), QStringLiteral("About... (Ctrl+F1)"));
    }

    // Expected number of rows in each table; rowCounts checks every row below this count and the
    // first row past it.
    void rowCounts_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("rows");
        QTest::newRow("captionTexts") << int(Caption) << 34;
        QTest::newRow("hintTexts") << int(Hint) << 22;
        QTest::newRow("aboutTexts") << int(About) << 8;
        QTest::newRow("messageTexts") << int(Message) << 23;
    }

    // Every row exists in both languages, and nothing past the last row.
    void rowCounts()
    {
        QFETCH(int, which);
        QFETCH(int, rows);
        const LocalItems &t = table(which);
        // Every row below the count must be non-empty in both languages, and row == count must
        // read as an empty QString. Lookups past the end therefore return empty rather than
        // failing.
        QCOMPARE(int(t.rowCount()), rows);
        for (int row = 0; row < rows; ++row) {
            QVERIFY2(!t.itemText(row, QStringLiteral("rus")).isEmpty(), qPrintable(QString::number(row)));
            QVERIFY2(!t.itemText(row, QStringLiteral("eng")).isEmpty(), qPrintable(QString::number(row)));
        }
        QCOMPARE(t.itemText(rows, QStringLiteral("rus")), QString());
        QCOMPARE(t.itemText(rows, QStringLiteral("eng")), QString());
    }

    // Boundary rows on the 34-row caption table: -1 and 34 read empty, and 33 is the last filled
    // row. Tag matching ignores case ("RUS", "rUs" and "eNG" all match) but not blanks ("rus "
    // reads empty). Unknown and empty tags read empty. Texts come back exactly as stored, so a
    // trailing blank is kept.
    void itemText_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");

        QTest::newRow("row -1 rus") << int(Caption) << -1 << "rus" << QString();
        QTest::newRow("row -1 eng") << int(Caption) << -1 << "eng" << QString();
        QTest::newRow("row 34 rus") << int(Caption) << 34 << "rus" << QString();
        QTest::newRow("row 34 eng") << int(Caption) << 34 << "eng" << QString();
        QTest::newRow("row 33 eng") << int(Caption) << 33 << "eng" << "Commeny for folfer";
        QTest::newRow("row 33 rus") << int(Caption) << 33 << "rus" << "Комментарий для папки";
        QTest::newRow("row 29 eng keeps its blank") << int(Caption) << 29 << "eng" << "Enter comment ";

        QTest::newRow("tag RUS") << int(Caption) << 0 << "RUS" << "Открыть";
        QTest::newRow("tag rus") << int(Caption) << 0 << "rus" << "Открыть";
        QTest::newRow("tag Rus") << int(Caption) << 0 << "Rus" << "Открыть";
        QTest::newRow("tag rUs") << int(Caption) << 0 << "rUs" << "Открыть";
        QTest::newRow("tag eNG") << int(Caption) << 0 << "eNG" << "Open";
        QTest::newRow("tag deu") << int(Caption) << 0 << "deu" << QString();
        QTest::newRow("tag empty") << int(Caption) << 0 << "" << QString();
        QTest::newRow("tag with blank") << int(Caption) << 0 << "rus " << QString();

        QTest::newRow("hint last row") << int(Hint) << 21 << "rus" << "Восстановление данных";
        QTest::newRow("about link caption") << int(About) << 4 << "eng" << "Support page »";
        QTest::newRow("message 8") << int(Message) << 8 << "eng" << "No data to save";
        // The two message rows hold the same text, so equal texts may sit in different rows.
        QTest::newRow("message 16 repeats 8") << int(Message) << 16 << "rus" << "Отсутствуют данные для сохранения";
        QTest::newRow("message last row") << int(Message) << 22 << "eng" << "List is empty";
    }

    void itemText()
    {
        QFETCH(int, which);
        QFETCH(int, row);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(table(which).itemText(row, tag), expected);
    }

    // The partner address row is identical in both languages and must parse in strict mode. The
    // support address may differ by language, but each version must keep the same path and the
    // from=quarvin query item.
    void aboutAddresses()
    {
        const LocalItems &about = m_texts.aboutTexts;
        const QString partner = about.itemText(quarvin::AboutPartnerUrl, QStringLiteral("rus"));
        QVERIFY(QUrl(partner, QUrl::StrictMode).isValid() && !partner.isEmpty());
        QCOMPARE(about.itemText(quarvin::AboutPartnerUrl, QStringLiteral("eng")), partner);

        for (const QString &tag : {QStringLiteral("rus"), QStringLiteral("eng")}) {
            const QUrl support(about.itemText(quarvin::AboutSupportUrl, tag), QUrl::StrictMode);
            QVERIFY2(support.isValid(), qPrintable(tag));
            QCOMPARE(support.path(), QStringLiteral("/tools/quarvin.html"));
            QCOMPARE(QUrlQuery(support).queryItemValue(QStringLiteral("from")), QStringLiteral("quarvin"));
        }
    }

    // A new table has zero rows and empty lookups. loadLanguage with a null list returns false and
    // leaves the count, and any rows already loaded, untouched.
    void loadWithoutList()
    {
        LocalItems fresh;
        QCOMPARE(fresh.rowCount(), quint16(0));
        QCOMPARE(fresh.itemText(0, QStringLiteral("rus")), QString());
        QVERIFY(!fresh.loadLanguage(QStringLiteral("eng"), nullptr));
        QCOMPARE(fresh.rowCount(), quint16(0));

        LocalItems t;
        const QStringList rows{QStringLiteral("а"), QStringLiteral("б")};
        QVERIFY(t.loadLanguage(QStringLiteral("rus"), &rows));
        QVERIFY(!t.loadLanguage(QStringLiteral("rus"), nullptr));
        QCOMPARE(t.rowCount(), quint16(2));
        QCOMPARE(t.itemText(1, QStringLiteral("rus")), QStringLiteral("б"));
    }

    // Tags that are neither rus nor eng, including the prefix "ru" and the empty tag.
    void loadOtherTag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::newRow("deu") << "deu";
        QTest::newRow("empty") << "";
        QTest::newRow("ru") << "ru";
    }

    // An unknown tag is still accepted (loadLanguage returns true), but it stores nothing. The
    // count stays 1 despite the three-row list, both languages keep their texts, and the unknown
    // tag reads empty.
    void loadOtherTag()
    {
        QFETCH(QString, tag);
        LocalItems t;
        const QStringList russian{QStringLiteral("а")};
        const QStringList english{QStringLiteral("a")};
        const QStringList other{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
        t.loadLanguage(QStringLiteral("rus"), &russian);
        t.loadLanguage(QStringLiteral("eng"), &english);

        QVERIFY(t.loadLanguage(tag, &other));
        QCOMPARE(t.rowCount(), quint16(1));
        QCOMPARE(t.itemText(0, QStringLiteral("rus")), QStringLiteral("а"));
        QCOMPARE(t.itemText(0, QStringLiteral("eng")), QStringLiteral("a"));
        QCOMPARE(t.itemText(0, tag), QString());
    }

    // The count follows the list loaded last; the other language keeps its rows.
    void loadEnglishAfterRussian()
    {
        LocalItems t;
        const QStringList russian{QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три")};
        const QStringList english{QStringLiteral("one"), QStringLiteral("two")};
        QVERIFY(t.loadLanguage(QStringLiteral("Rus"), &russian));
        QCOMPARE(t.rowCount(), quint16(3));
        QVERIFY(t.loadLanguage(QStringLiteral("eNg"), &english));
        QCOMPARE(t.rowCount(), quint16(2));

        QCOMPARE(t.itemText(0, QStringLiteral("rus")), QStringLiteral("один"));
        QCOMPARE(t.itemText(1, QStringLiteral("rus")), QStringLiteral("два"));
        // The Russian list has a third entry, but lookups stop at the shared count of 2 set by the
        // English load.
        QCOMPARE(t.itemText(2, QStringLiteral("rus")), QString());
        QCOMPARE(t.itemText(1, QStringLiteral("eng")), QStringLiteral("two"));

        // Reloading Russian widens the count again; English has no third row.
        QVERIFY(t.loadLanguage(QStringLiteral("rus"), &russian));
        QCOMPARE(t.rowCount(), quint16(3));
        QCOMPARE(t.itemText(2, QStringLiteral("rus")), QStringLiteral("три"));
        // The count is 3 again, yet English holds only two rows, so row 2 in English reads empty.
        QCOMPARE(t.itemText(2, QStringLiteral("eng")), QString());
    }

    // A list of MaxRows + 2 entries is cut to MaxRows. The last kept row holds its own index as
    // text, and the row after it reads empty.
    void rowLimit()
    {
        QStringList rows;
        for (int i = 0; i < LocalItems::MaxRows + 2; ++i)
            rows << QString::number(i);
        LocalItems t;
        QVERIFY(t.loadLanguage(QStringLiteral("eng"), &rows));
        QCOMPARE(int(t.rowCount()), LocalItems::MaxRows);
        QCOMPARE(t.itemText(LocalItems::MaxRows - 1, QStringLiteral("eng")), QString::number(LocalItems::MaxRows - 1));
        QCOMPARE(t.itemText(LocalItems::MaxRows, QStringLiteral("eng")), QString());
    }

    // The main window builds the tables on every show; each build gives the same texts.
    void buildTwice()
    {
        LocaleTexts texts;
        // A default-constructed LocaleTexts has empty tables until build is called.
        QCOMPARE(texts.captionTexts.itemText(0, QStringLiteral("rus")), QString());
        texts.build();
        const QStringList first = allTexts(texts);
        texts.build();
        // allTexts includes the row counts, so a build that appended to the tables would fail
        // here. The second build must replace the first, and it must also match the tables built
        // in initTestCase.
        QCOMPARE(allTexts(texts), first);
        QCOMPARE(allTexts(m_texts), first);
    }
};

// No QApplication is created, since these tests only read and load text tables.
QTEST_APPLESS_MAIN(TestLocaleTexts)
#include "tst_localetexts.moc"
