#pragma once

#include "TempDir.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// For its lifetime, the C library writes numbers with a decimal comma, as it does in the viewer under
// many European locales once the application object has set the process locale. An installed German
// locale is taken when there is one; otherwise, with glibc, localedef builds a locale that holds only
// the decimal comma into a private folder (it needs no locale package and no rights). active() tells
// whether printf really writes a comma now; reason() says why not.
class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252" })
            if (use(name))
                return;
#if defined(__GLIBC__)
        if (buildOwn())
            return;
#endif
        reason_ = "no locale with a decimal comma is installed, and none could be built with localedef";
    }

    ~DecimalCommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
#if defined(__GLIBC__)
        if (ownLocale_)
            unsetenv("LOCPATH");
#endif
    }

    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const
    {
        return reason_.empty();
    }
    const std::string& reason() const
    {
        return reason_;
    }

private:
    static bool writesComma()
    {
        char text[32];
        std::snprintf(text, sizeof text, "%f", 0.5);
        return std::string(text) == "0,500000";
    }

    static bool use(const char* name)
    {
        if (std::setlocale(LC_NUMERIC, name) && writesComma())
            return true;
        std::setlocale(LC_NUMERIC, "C");
        return false;
    }

#if defined(__GLIBC__)
    // A plain ASCII character map and a numeric category with a comma; localedef warns about the
    // categories left out and still writes the locale.
    bool buildOwn()
    {
        {
            std::ofstream map(dir_.file("ascii.map"));
            map << "<code_set_name> ANSI_X3.4-1968\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n";
            for (int c = 0; c < 128; ++c) {
                char line[24];
                std::snprintf(line, sizeof line, "<U%04X> \\x%02x\n", c, c);
                map << line;
            }
            map << "END CHARMAP\n";
            std::ofstream source(dir_.file("comma.src"));
            source << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
        }
        const std::string command = "localedef -f '" + dir_.file("ascii.map") + "' -i '"
            + dir_.file("comma.src") + "' '" + dir_.file("comma") + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return false;
        setenv("LOCPATH", dir_.file("").c_str(), 1);
        ownLocale_ = true;
        return use("comma");
    }

    TempDir dir_;
    bool ownLocale_ = false;
#endif
    std::string reason_;
};
