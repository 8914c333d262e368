/*
 * Fills one file path per font role through a chain of searches, each touching only roles that are
 * still empty. findDotFontFiles builds a private fontconfig configuration, lists its bitmap faces,
 * reads the X font index of each configured folder with parseFontsDir and chooseXFont, then asks
 * fontconfig for the two outline roles. Known paths are probed last, and are the only source when
 * the configuration cannot be built. The DotFontFiles handed from step to step is the shared
 * result; a role nothing fits stays empty.
 */
#include "elements/fontfinder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace k73 {
namespace {

// Fixed places of Debian's packages (xfonts-shinonome, fonts-ipafont-gothic,
// fonts-ipafont-mincho), used only where the search by name found nothing.
QStringList fixedPlaces(DotFontRole role) {
    const QString misc = QStringLiteral("/usr/share/fonts/X11/misc/");
    switch (role) {
    case DotFontRole::KanjiGothic: return {misc + "shnmk16.pcf.gz"};
    case DotFontRole::KanjiGothicBold: return {misc + "shnmk16b.pcf.gz"};
    case DotFontRole::KanjiMincho: return {misc + "shnmk16min.pcf.gz"};
    case DotFontRole::KanjiMinchoBold: return {misc + "shnmk16minb.pcf.gz"};
    case DotFontRole::Half: return {misc + "shnm8x16r.pcf.gz"};
    case DotFontRole::HalfBold: return {misc + "shnm8x16rb.pcf.gz"};
    case DotFontRole::FallbackGothic:
        return {QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"),
                QStringLiteral("/usr/share/fonts/truetype/fonts-japanese-gothic.ttf")};
    case DotFontRole::FallbackMincho:
        return {QStringLiteral("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"),
                QStringLiteral("/usr/share/fonts/truetype/fonts-japanese-mincho.ttf")};
    }
    return {};
}

bool isBold(DotFontRole role) {
    return role == DotFontRole::KanjiGothicBold || role == DotFontRole::KanjiMinchoBold ||
           role == DotFontRole::HalfBold;
}
bool isMincho(DotFontRole role) {
    return role == DotFontRole::KanjiMincho || role == DotFontRole::KanjiMinchoBold ||
           role == DotFontRole::FallbackMincho;
}
bool isHalf(DotFontRole role) {
    return role == DotFontRole::Half || role == DotFontRole::HalfBold;
}
bool isFallback(DotFontRole role) {
    return role == DotFontRole::FallbackGothic || role == DotFontRole::FallbackMincho;
}

// Only the name tells the two kinds apart: lowercasing lets IPAMincho match mincho, and a family
// with none of the three words counts as gothic.
bool minchoFamily(const QString &family) {
    const QString f = family.toLower();
    return f.contains(QLatin1String("mincho")) || f.contains(QStringLiteral("明朝")) ||
           f.contains(QLatin1String("serif"));
}

// ---- fontconfig ---------------------------------------------------------------------

struct ConfigDeleter {
    void operator()(FcConfig *c) const { FcConfigDestroy(c); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// The system's configuration with bitmap fonts admitted.
Config ownConfig() {
    Config config(FcConfigCreate());
    if (!config)
        return config;
    // The system file is included for its font folders and rules. The acceptfont rule added after
    // it wins over a rejectfont rule for the same font, so non-scalable faces survive a
    // system-wide ban on bitmap fonts.
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                     "<fontconfig>\n";
    // Named through our own configuration: asking without one would load
    // fontconfig's default configuration into the process just for the name.
    if (FcChar8 *system = FcConfigGetFilename(config.get(), nullptr)) {
        xml += "<include ignore_missing=\"yes\">" +
               QString::fromUtf8(reinterpret_cast<const char *>(system)).toHtmlEscaped().toUtf8() +
               "</include>\n";
        FcStrFree(system);
    }
    xml += "<selectfont><acceptfont><pattern><patelt name=\"scalable\"><bool>false</bool></patelt>"
           "</pattern></acceptfont></selectfont>\n</fontconfig>\n";
    // Building the fonts scans the configured folders; until then the configuration has no fonts
    // to list. If either step fails the result is null, and findDotFontFiles goes straight to the
    // fixed places.
    if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8 *>(xml.constData()),
                                        FcFalse) ||
        !FcConfigBuildFonts(config.get()))
        config.reset();
    return config;
}

// A face without a Unicode character set fails, which leaves the JIS-encoded ones to findXFonts.
// The set belongs to the pattern and must not be freed here.
bool covers(FcPattern *font, std::initializer_list<FcChar32> chars) {
    FcCharSet *set = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch || !set)
        return false;
    for (FcChar32 c : chars)
        if (!FcCharSetHasChar(set, c))
            return false;
    return true;
}

// Returns a copy, since the string belongs to the pattern and dies with it. A missing value gives
// an empty string, which as a path means not found.
QString stringOf(FcPattern *font, const char *object) {
    FcChar8 *s = nullptr;
    if (FcPatternGetString(font, object, 0, &s) != FcResultMatch || !s)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(s));
}

// 16-pixel bitmap faces with Unicode maps, one per 16-dot role.
void findIndexedBitmapFaces(FcConfig *config, DotFontFiles &out) {
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcFalse);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 16.0);
    // The faces listed carry only the properties named here, so one read further down must be in
    // this set.
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_CHARSET, nullptr);
    FcFontSet *set = FcFontList(config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set)
        return;
    for (int r = 0; r < kDotFontRoleCount; ++r) {
        const auto role = static_cast<DotFontRole>(r);
        if (isFallback(role))
            continue;
        for (int i = 0; i < set->nfont && out.files[r].isEmpty(); ++i) {
            FcPattern *font = set->fonts[i];
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(font, FC_SLANT, 0, &slant);
            // Anything below FC_WEIGHT_BOLD, demi-bold included, is a candidate for the regular
            // roles.
            if (slant != FC_SLANT_ROMAN || (weight >= FC_WEIGHT_BOLD) != isBold(role))
                continue;
            // Half-width faces need Latin letters and half-width kana; full
            // ones kana and kanji.
            const bool fits = isHalf(role) ? covers(font, {0x41, 0xFF71})
                                           : covers(font, {0x3042, 0x6F22}) &&
                                                 minchoFamily(stringOf(font, FC_FAMILY)) == isMincho(role);
            // The family name is tested only for full-width roles, as one half-width face may
            // serve beside both gothic and mincho. The first face that fits ends the search for
            // this role.
            if (fits)
                out.files[r] = stringOf(font, FC_FILE);
        }
    }
    FcFontSetDestroy(set);
}

// The JIS-encoded X fonts in the folders fontconfig knows.
void findXFonts(FcConfig *config, DotFontFiles &out) {
    FcStrList *dirs = FcConfigGetFontDirs(config);
    if (!dirs)
        return;
    while (FcChar8 *d = FcStrListNext(dirs)) {
        const QString dir = QString::fromUtf8(reinterpret_cast<const char *>(d));
        QFile index(dir + QStringLiteral("/fonts.dir"));
        if (!index.open(QIODevice::ReadOnly))
            continue;
        const QList<XFontEntry> entries = parseFontsDir(index.readAll());
        for (int r = 0; r < kDotFontRoleCount; ++r) {
            // A role filled by the first search or by an earlier folder is left alone, so the
            // scores of chooseXFont rank entries within one index, not across folders.
            if (!out.files[r].isEmpty())
                continue;
            const int i = chooseXFont(entries, static_cast<DotFontRole>(r));
            if (i >= 0 && QFileInfo::exists(dir + QLatin1Char('/') + entries[i].file))
                out.files[r] = dir + QLatin1Char('/') + entries[i].file;
        }
    }
    FcStrListDone(dirs);
}

// An outline face for Japanese text: the named family if present, else what
// fontconfig offers for Japanese in its place.
QString matchFallback(FcConfig *config, const char *name) {
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(name));
    if (!pattern)
        return {};
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *font = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    QString file;
    // FcFontMatch returns the nearest face it has even when the named family is absent, so the
    // face must prove that it holds kana and kanji before its file is taken.
    if (font && result == FcResultMatch && covers(font, {0x3042, 0x6F22}))
        file = stringOf(font, FC_FILE);
    if (font)
        FcPatternDestroy(font);
    return file;
}

} // namespace

QList<XFontEntry> parseFontsDir(const QByteArray &text) {
    QList<XFontEntry> out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        // Lower case lets chooseXFont compare exactly. The file name before the space keeps its
        // case, as paths are case-sensitive.
        const QString name = QString::fromLatin1(line.mid(space + 1).trimmed()).toLower();
        // The name begins with a hyphen, so its 14 fields split into 15 parts with an empty first
        // one. In -shinonome-gothic-medium-r-normal--16-150-75-75-c-160-jisx0208.1990-0 part 7 is
        // the pixel size 16, part 12 the width 160 and part 13 the registry. Names of another
        // shape are skipped below.
        const QStringList f = name.split(QLatin1Char('-'));
        // -foundry-family-weight-slant-setwidth-style-pixels-points-resx-resy-spacing-width-registry-encoding
        if (f.size() != 15 || !f[0].isEmpty())
            continue;
        XFontEntry e;
        e.file = QString::fromLatin1(line.left(space));
        e.family = f[1] + QLatin1Char('/') + f[2];
        e.weight = f[3];
        e.slant = f[4];
        e.pixelSize = f[7].toInt();
        e.averageWidth = f[12].toInt();
        e.registry = f[13];
        out << e;
    }
    return out;
}

int chooseXFont(const QList<XFontEntry> &entries, DotFontRole role) {
    if (isFallback(role))
        return -1;
    int best = -1;
    int bestScore = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const XFontEntry &e = entries[i];
        if (e.pixelSize != 16 || e.slant != QLatin1String("r"))
            continue;
        if ((e.weight == QLatin1String("bold")) != isBold(role))
            continue;
        // Width is in tenths of a pixel, so 80 means the 8-pixel cell of a half-width face;
        // full-width faces are told by registry alone.
        if (isHalf(role) ? !(e.registry.startsWith(QLatin1String("jisx0201")) && e.averageWidth == 80)
                         : !e.registry.startsWith(QLatin1String("jisx0208")))
            continue;
        const QString family = e.family.section(QLatin1Char('/'), 1);
        const bool mincho = family == QLatin1String("mincho");
        // The half-width faces serve both; a full-width face must be of its kind.
        if (!isHalf(role) && mincho != isMincho(role))
            continue;
        // Every fitting entry starts at 1 and so beats the initial 0. A Shinonome gothic reaches 1
        // + 1 + 2 = 4, a gothic of another foundry 2, and an entry with neither name keeps 1.
        int score = 1;
        if (family == QLatin1String("gothic") || mincho)
            score += 1;
        if (e.family.startsWith(QLatin1String("shinonome/")))
            score += 2;
        // Strictly greater, so of equal entries the first in the index wins.
        if (score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

DotFontFiles findDotFontFiles() {
    DotFontFiles out;
    if (Config config = ownConfig()) {
        findIndexedBitmapFaces(config.get(), out);
        findXFonts(config.get(), out);
        if (out.files[static_cast<int>(DotFontRole::FallbackGothic)].isEmpty())
            out.files[static_cast<int>(DotFontRole::FallbackGothic)] =
                matchFallback(config.get(), "IPAGothic:lang=ja");
        if (out.files[static_cast<int>(DotFontRole::FallbackMincho)].isEmpty())
            out.files[static_cast<int>(DotFontRole::FallbackMincho)] =
                matchFallback(config.get(), "IPAMincho:lang=ja");
    }
    // Runs whether or not there was a configuration, and takes the first listed place that exists.
    for (int r = 0; r < kDotFontRoleCount; ++r) {
        if (!out.files[r].isEmpty())
            continue;
        for (const QString &place : fixedPlaces(static_cast<DotFontRole>(r)))
            if (QFileInfo::exists(place)) {
                out.files[r] = place;
                break;
            }
    }
    return out;
}

} // namespace k73
