#include "reportengine/FontFile.h"

#include <fontconfig/fontconfig.h>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>

namespace tavorin {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// Whether fontconfig's face is the one asked for: one of its family names is the family,
// and its weight and slant are those asked for, not the nearest it had.
bool isTheFace(FcPattern* found, const QString& family, int weight, int slant) {
    bool named = false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (QString::fromUtf8(reinterpret_cast<const char*>(name))
                .compare(family, Qt::CaseInsensitive) == 0) {
            named = true;
            break;
        }
    }
    int foundWeight = -1, foundSlant = -1;
    FcPatternGetInteger(found, FC_WEIGHT, 0, &foundWeight);
    FcPatternGetInteger(found, FC_SLANT, 0, &foundSlant);
    return named && foundWeight == weight && foundSlant == slant;
}

} // namespace

FontFile::~FontFile() {
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

namespace {

// fontconfig's configuration, read once; its readers wait on their own copies of the result.
// Kept to the end of the process, whose exit waits for a read still going.
std::shared_future<void> configuration() {
    static std::once_flag once;
    static std::shared_future<void> read;
    std::call_once(once, [] {
        try {
            read = std::async(std::launch::async, [] { FcInit(); }).share();
        } catch (const std::system_error&) {
            // No thread to spare: fontconfig reads its configuration at the first match.
        }
    });
    return read;
}

} // namespace

void FontFile::prepare() {
    configuration();
}

std::shared_ptr<const FontFile> FontFile::match(const QString& family, bool bold, bool italic) {
    if (const std::shared_future<void> read = configuration(); read.valid()) {
        read.wait();
    }
    static std::mutex mutex;
    static std::map<std::tuple<QString, bool, bool>, std::shared_ptr<const FontFile>> known;
    const std::lock_guard lock(mutex);
    const auto key = std::make_tuple(family, bold, italic);
    if (const auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    std::shared_ptr<const FontFile> file;
    const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    const int slant = italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
    Pattern pattern(FcPatternCreate());
    if (!family.isEmpty() && pattern) {
        const QByteArray name = family.toUtf8();
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(name.constData()));
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
        FcPatternAddInteger(pattern.get(), FC_SLANT, slant);
        FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        Pattern found(FcFontMatch(nullptr, pattern.get(), &result));
        FcChar8* path = nullptr;
        int index = 0;
        if (found && result == FcResultMatch && isTheFace(found.get(), family, weight, slant) &&
            FcPatternGetString(found.get(), FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetInteger(found.get(), FC_INDEX, 0, &index) == FcResultMatch && index >= 0) {
            std::shared_ptr<FontFile> face(new FontFile);
            face->m_path = QString::fromUtf8(reinterpret_cast<const char*>(path));
            face->m_blob = hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(path));
            if (face->m_blob) {
                face->m_face = hb_face_create(face->m_blob, static_cast<unsigned>(index));
                face->m_font = hb_font_create(face->m_face);
                face->m_unitsPerEm = hb_face_get_upem(face->m_face);
                if (hb_face_get_glyph_count(face->m_face) > 0 && face->m_unitsPerEm >= 16) {
                    file = std::move(face);
                }
            }
        }
    }
    known.emplace(key, file);
    return file;
}

QByteArray FontFile::table(const char* tag) const {
    hb_blob_t* blob = hb_face_reference_table(m_face, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    QByteArray bytes(data, data ? static_cast<qsizetype>(length) : 0);
    hb_blob_destroy(blob);
    return bytes;
}

hb_codepoint_t FontFile::glyph(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(m_font, c, &glyph) ? glyph : 0;
}

int FontFile::advance(hb_codepoint_t glyph) const {
    // The font's scale is the face's units per em: the advance as the face says it.
    return hb_font_get_glyph_h_advance(m_font, glyph);
}

bool FontFile::trueTypeOutlines() const {
    // Asked by length alone: the outlines are most of the file, and a copy of them would
    // read every page of it.
    const auto present = [this](hb_tag_t tag) {
        hb_blob_t* blob = hb_face_reference_table(m_face, tag);
        const bool found = hb_blob_get_length(blob) > 0;
        hb_blob_destroy(blob);
        return found;
    };
    return present(HB_TAG('g', 'l', 'y', 'f')) && present(HB_TAG('l', 'o', 'c', 'a'));
}

} // namespace tavorin
