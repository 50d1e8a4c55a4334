// Names derived from the executable's path, and the user's language for resource libraries.
#include <cstdlib>
#include <cstring>

#include "afx/afxapp.h"

namespace afx_detail {

AppNames derive_names(const std::string& module_path)
{
    AppNames names;
    size_t slash = module_path.find_last_of('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = module_path.find_last_of('.');
    bool has_extension = dot != std::string::npos && dot > name_start;
    size_t name_end = has_extension ? dot : module_path.size();
    names.exe_name = module_path.substr(name_start, name_end - name_start);
    names.base_path = module_path.substr(0, name_end);
    names.help_path = module_path.empty() ? std::string() : names.base_path + ".HLP";
    return names;
}

std::string language_abbreviation_for_locale(const std::string& locale)
{
    // "ll_CC.codeset@modifier": language and country decide.
    std::string tag = locale.substr(0, locale.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX")
        return "";
    std::string lang = tag.substr(0, tag.find('_'));
    std::string country = tag.find('_') == std::string::npos ? "" : tag.substr(tag.find('_') + 1);
    struct Entry {
        const char* lang;
        const char* country;  // "" matches the language's primary country
        const char* abbrev;
    };
    static const Entry table[] = {
        {"en", "US", "ENU"}, {"en", "GB", "ENG"}, {"en", "AU", "ENA"}, {"en", "CA", "ENC"}, {"en", "", "ENU"},
        {"de", "DE", "DEU"}, {"de", "AT", "DEA"}, {"de", "CH", "DES"}, {"de", "", "DEU"},   {"fr", "FR", "FRA"},
        {"fr", "CA", "FRC"}, {"fr", "BE", "FRB"}, {"fr", "CH", "FRS"}, {"fr", "", "FRA"},   {"es", "", "ESP"},
        {"it", "", "ITA"},   {"nl", "BE", "NLB"}, {"nl", "", "NLD"},   {"pt", "BR", "PTB"}, {"pt", "", "PTG"},
        {"sv", "", "SVE"},   {"da", "", "DAN"},   {"fi", "", "FIN"},   {"nb", "", "NOR"},   {"no", "", "NOR"},
        {"pl", "", "PLK"},   {"cs", "", "CSY"},   {"hu", "", "HUN"},   {"ru", "", "RUS"},   {"tr", "", "TRK"},
        {"el", "", "ELL"},   {"ja", "", "JPN"},   {"ko", "", "KOR"},   {"zh", "TW", "CHT"}, {"zh", "HK", "ZHH"},
        {"zh", "", "CHS"},
    };
    for (const Entry& e : table) {
        if (lang == e.lang && country == e.country)
            return e.abbrev;
    }
    for (const Entry& e : table) {
        if (lang == e.lang && !*e.country)
            return e.abbrev;
    }
    return "";
}

std::string user_language_abbreviation()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return language_abbreviation_for_locale(value);
    }
    return "";
}

}  // namespace afx_detail
