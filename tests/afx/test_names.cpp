// Names derived from the executable's path, and language abbreviations for resource libraries.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>

TEST(AppNames, DerivedFromTheFileName)
{
    std::string deep = "/tmp";
    while (deep.size() < 600)
        deep += "/a-rather-long-folder-name";
    struct Case {
        std::string path, exe, help;
    } cases[] = {
        {"/opt/tools/Quorvel", "Quorvel", "/opt/tools/Quorvel.HLP"},
        {"/opt/tools/Quorvel.exe", "Quorvel", "/opt/tools/Quorvel.HLP"},
        {"/opt/tools/Other", "Other", "/opt/tools/Other.HLP"},
        {"/opt/v1.2/prog", "prog", "/opt/v1.2/prog.HLP"},  // a dot in a folder is no extension
        {"/opt/tools/my.app.bin", "my.app", "/opt/tools/my.app.HLP"},
        {"relative/name", "name", "relative/name.HLP"},
        {deep + "/Long.exe", "Long", deep + "/Long.HLP"},  // no 260-character limit
    };
    for (const Case& c : cases) {
        afx_detail::AppNames n = afx_detail::derive_names(c.path);
        EXPECT_EQ(n.exe_name, c.exe) << c.path;
        EXPECT_EQ(n.help_path, c.help) << c.path;
    }
}

TEST(AppNames, LanguageAbbreviationFromTheLocale)
{
    // clang-format off
    struct Case {
        const char* locale;
        const char* abbrev;
    } cases[] = {
        {"en_US.UTF-8", "ENU"}, {"en_GB", "ENG"}, {"de_DE.UTF-8", "DEU"}, {"de_AT", "DEA"},
        {"de_CH.utf8@euro", "DES"}, {"fr_CA", "FRC"}, {"fr_LU", "FRA"}, {"ja_JP.eucJP", "JPN"},
        {"zh_TW", "CHT"}, {"zh_CN", "CHS"}, {"de", "DEU"}, {"C", ""}, {"POSIX", ""}, {"C.UTF-8", ""},
        {"xx_YY", ""}, {"", ""},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(afx_detail::language_abbreviation_for_locale(c.locale), c.abbrev) << c.locale;
}
