// The administration screens' rules without a window: the users filter, the moderation status table, the
// uptime's form, the devices dialog's lines and the avatar letter.
#include "ui/admin/admin_text.h"

#include <QCborMap>
#include <QTest>

using namespace tavrix;

namespace {

// fromUtf8 keeps names such as "ışık" intact. Just three fields are set; a test that needs another
// one, such as noteCount, assigns it afterwards.
AdminUserListItem user(const char *number, const char *name, bool approved)
{
    AdminUserListItem u;
    u.userNumber = QString::fromUtf8(number);
    u.username = QString::fromUtf8(name);
    u.isApproved = approved;
    return u;
}

// Server order: an approved name holding "ab", a pending number holding "AB", a pending account matching
// nothing, an approved name holding "Ab".
const QList<AdminUserListItem> kUsers = {
    user("TN-1001", "gabby", true),
    user("TN-AB12", "zeynep", false),
    user("TN-1003", "tarik", false),
    user("TN-1004", "Abdul", true),
};

// Keeps the order of the input, so comparing the result also checks that filtering does not
// reorder the server's list.
QStringList names(const QList<AdminUserListItem> &users)
{
    QStringList out;
    for (const AdminUserListItem &u : users)
        out << u.username;
    return out;
}

} // namespace

class TestAdminText : public QObject
{
    Q_OBJECT

private slots:
    void usersFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all, no search") << "ALL" << "" << QStringList{"gabby", "zeynep", "tarik", "Abdul"};
        // The approved "gabby" is hidden; the pending "zeynep" is found by the capitals in her number.
        QTest::newRow("pending, two letters") << "PENDING" << "ab" << QStringList{"zeynep"};
        // The other side of the row above: "ab" is found in "gabby" and, ignoring case, in
        // "Abdul", while "zeynep" drops out because she is pending. Status and search both have to
        // hold.
        QTest::newRow("approved, two letters") << "APPROVED" << "ab" << QStringList{"gabby", "Abdul"};
        QTest::newRow("pending, no search") << "PENDING" << "" << QStringList{"zeynep", "tarik"};
        QTest::newRow("capital search") << "ALL" << "AB" << QStringList{"gabby", "zeynep", "Abdul"};
        // Lower-case "tn-100" matches the numbers TN-1001, TN-1003 and TN-1004 but not TN-AB12, so
        // the search ignores case in numbers as it does in names.
        QTest::newRow("number in lower case") << "ALL" << "tn-100" << QStringList{"gabby", "tarik", "Abdul"};
        // "tarik" exists but is pending, so a match in the text must not bring back an account
        // that the status filter excludes.
        QTest::newRow("no match") << "APPROVED" << "tarik" << QStringList{};
    }
    void usersFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QCOMPARE(names(admin::filterUsers(kUsers, filter, search)), expected);
    }

    // The Turkish capitals: İ finds i in every language, I finds ı only in Turkish.
    void usersFilterTurkish_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ELİF, tr") << "tr" << "ELİF" << QStringList{"elif", "Elif Kaya"};
        // Outside Turkish, Unicode's full lower case of İ is i followed by a combining dot, and
        // that text does not occur in "elif". The row fails if the search merely lower-cases both
        // sides and compares.
        QTest::newRow("ELİF, en") << "en" << "ELİF" << QStringList{"elif", "Elif Kaya"};
        QTest::newRow("IŞIK, tr") << "tr" << "IŞIK" << QStringList{"ışık"};
        // In Turkish "ISIK" becomes "ısık". That is neither "ışık", which has ş, nor "isik", which
        // has a dotted i, so nothing is found.
        QTest::newRow("ISIK, tr") << "tr" << "ISIK" << QStringList{};
        // The same search in English becomes "isik" and finds that name alone. The language
        // argument, not the data, decides between this row and the one above.
        QTest::newRow("ISIK, en") << "en" << "ISIK" << QStringList{"isik"};
    }
    void usersFilterTurkish()
    {
        QFETCH(QString, language);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        // The names differ just in dotted or dotless i, in s or ş and in case, so each search
        // separates them by letter rules. The list is mixed in approval, hence the "ALL" filter
        // below.
        const QList<AdminUserListItem> users = {user("TN-1", "elif", true), user("TN-2", "Elif Kaya", false),
                                                user("TN-3", "ışık", true), user("TN-4", "isik", true)};
        QCOMPARE(names(admin::filterUsers(users, QStringLiteral("ALL"), search, language)), expected);
    }

    void statusLook_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("labelColor");
        QTest::newRow("flagged") << "flagged" << "red" << "Riskli" << "red";
        QTest::newRow("reported") << "reported" << "orange" << "Bildirildi" << "orange";
        // The accent and the label's colour are separate values: a clean note has a green accent
        // but an orange label. Deriving one from the other would break this row.
        QTest::newRow("normal") << "normal" << "green" << "Temiz" << "orange";
        QTest::newRow("pending") << "pending" << "green" << "İnceleniyor" << "orange";
        // Empty or unknown text gets the same look as "pending". The match is exact, so "Flagged"
        // with a capital lands here too and not in the red case.
        QTest::newRow("empty text") << "" << "green" << "İnceleniyor" << "orange";
        QTest::newRow("other case") << "Flagged" << "green" << "İnceleniyor" << "orange";
    }
    void statusLook()
    {
        QFETCH(QString, status);
        QFETCH(QString, accent);
        QFETCH(QString, label);
        QFETCH(QString, labelColor);
        // The extra parentheses are required: without them the commas inside the braces would
        // split the macro's arguments.
        QCOMPARE(admin::statusLook(status), (admin::StatusLook{accent, label, labelColor}));
    }

    // An item without "status" reads as "normal" and so shows as clean.
    void missingStatusIsClean()
    {
        // statusLook itself turns an empty text into "İnceleniyor", as the table above shows.
        // Getting "Temiz" here therefore proves that fromJson fills in "normal" for the missing
        // key and does not leave the field empty.
        const ModerationItem item = ModerationItem::fromJson(QCborMap{{QStringLiteral("noteId"), 7}});
        QCOMPARE(admin::statusLook(item.status).label, QStringLiteral("Temiz"));
        QCOMPARE(admin::statusLook(item.status).accent, QStringLiteral("green"));
    }

    void uptime_data()
    {
        QTest::addColumn<double>("hours");
        QTest::addColumn<QString>("expected");
        QTest::newRow("12.345") << 12.345 << "12.3";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("whole") << 5.0 << "5.0";
        // Rounding has to carry into the whole part: 12.96 becomes 13.0, not 12.10 or 12.9.
        QTest::newRow("rounds up") << 12.96 << "13.0";
        // A general number format with its usual six digits would print 1.23457e+06, so this row
        // pins the fixed form with one decimal.
        QTest::newRow("large, no grouping or exponent") << 1234567.89 << "1234567.9";
    }
    void uptime()
    {
        QFETCH(double, hours);
        QFETCH(QString, expected);
        QCOMPARE(admin::uptimeText(hours), expected);
    }

    void deviceLines_data()
    {
        QTest::addColumn<QCborMap>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("complete") << QCborMap{{QStringLiteral("deviceId"), QStringLiteral("TN-1")},
                                              {QStringLiteral("deviceName"), QStringLiteral("Pixel 8")},
                                              {QStringLiteral("lastUsedAt"), QStringLiteral("2026-03-05T09:07:00Z")}}
                                  << "Pixel 8" << "ID: TN-1\nSon kullanım: 2026-03-05T09:07:00Z";
        // A missing key and an explicit null must look the same. The two lines differ in their
        // fallback, though: the title gets a readable name, the subtitle prints the word null.
        QTest::newRow("no lastUsedAt, no name") << QCborMap{{QStringLiteral("deviceId"), QStringLiteral("TN-2")}}
                                                << "Bilinmeyen Cihaz" << "ID: TN-2\nSon kullanım: null";
        QTest::newRow("null values") << QCborMap{{QStringLiteral("deviceId"), QStringLiteral("TN-3")},
                                                 {QStringLiteral("deviceName"), QCborValue(nullptr)},
                                                 {QStringLiteral("lastUsedAt"), QCborValue(nullptr)}}
                                     << "Bilinmeyen Cihaz" << "ID: TN-3\nSon kullanım: null";
        // Values of other types are shown in their text form, not dropped.
        QTest::newRow("numbers") << QCborMap{{QStringLiteral("deviceId"), 42},
                                             {QStringLiteral("deviceName"), 7},
                                             {QStringLiteral("lastUsedAt"), 1700000000}}
                                 << "7" << "ID: 42\nSon kullanım: 1700000000";
    }
    void deviceLines()
    {
        QFETCH(QCborMap, entry);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // Title and subtitle are built by separate calls from the same raw map. The time is
        // expected exactly as it arrived, with no conversion to local time or another format.
        QCOMPARE(admin::deviceTitle(entry), title);
        QCOMPARE(admin::deviceSubtitle(entry), subtitle);
    }

    void avatarLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("latin") << "zeynep" << "Z";
        QTest::newRow("turkish") << "ümit" << "Ü";
        // An empty name has no first character to take, so a placeholder stands in and the avatar
        // is never blank.
        QTest::newRow("empty") << "" << "?";
        // A character outside the basic plane stays whole.
        QTest::newRow("emoji") << "😀mira" << "😀";
    }
    void avatarLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        // The emoji takes two UTF-16 units in a QString, so taking just the first QChar would
        // return half a character and fail that row.
        QCOMPARE(admin::avatarLetter(name), letter);
    }

    void userLine()
    {
        // The username and the approval flag are set but do not appear in the expected line, which
        // holds the number and the note count alone.
        AdminUserListItem u = user("TN-7", "ayse", true);
        u.noteCount = 1234;
        // Plain digits, no grouping.
        QCOMPARE(admin::userLine(u), QStringLiteral("ID: TN-7 • Not: 1234"));
    }
};

// Runs without a GUI application; the functions under test take and return plain data, so no
// widget is created.
QTEST_GUILESS_MAIN(TestAdminText)
#include "test_ui_admin_text.moc"
