#pragma once

#include <QByteArray>
#include <QString>
#include <hb.h>
#include <memory>

namespace tavorin {

// An installed face as fontconfig finds it for a family, a weight and a slant: the file Qt's
// text drawing takes for the same font, read with HarfBuzz for what placing text needs (the
// characters' glyphs, their advances, the face's tables). It needs no GUI.
class FontFile {
public:
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // The face of the family in that style; nothing when fontconfig offers only another
    // family or another style (Qt would then draw with a face of its own choosing, or slant
    // or embolden one), or the file cannot be read. Faces once read are kept for the
    // process.
    static std::shared_ptr<const FontFile> match(const QString& family, bool bold, bool italic);
    // fontconfig reads its configuration and its caches of the installed faces once in a
    // process, which takes some milliseconds: begun here, on a thread of its own, they are
    // read while the caller goes on with other work, and match() waits for them.
    static void prepare();

    const QString& path() const { return m_path; }
    hb_face_t* face() const { return m_face; }
    unsigned unitsPerEm() const { return m_unitsPerEm; }
    // One of the face's tables, empty when it has none.
    QByteArray table(const char* tag) const;
    // The glyph of a character, 0 when the face has none.
    hb_codepoint_t glyph(char32_t c) const;
    // How far a glyph moves the pen, in the face's units.
    int advance(hb_codepoint_t glyph) const;
    // Whether the outlines are TrueType's (what a PDF's embedded TrueType holds).
    bool trueTypeOutlines() const;

private:
    FontFile() = default;

    QString m_path;
    hb_blob_t* m_blob = nullptr;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    unsigned m_unitsPerEm = 0;
};

} // namespace tavorin
