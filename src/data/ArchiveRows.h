#pragma once

#include "values/ArchiveDigest.h"

namespace tavorin {

class Recordset;

// One entry of the statement archive as its procedures give it back: its fields and what
// checks them.
struct ArchiveRow : ArchiveFields {
    QString digest;
    QString prevDigest;  // empty for the first entry; null for one of the first archives
    QString certificate; // the signing certificate's fingerprint, empty when its PDFs were
                         // not signed
};

// The current row of a listing of the archive (sp_billing_soa_archive_search): every field
// but the template, the caption and the content, and none of the digests.
ArchiveRow archiveListingRow(const Recordset& rs);
// The current row of whole entries (sp_billing_soa_archive_get,
// sp_billing_soa_archive_entries): every field and the digests.
ArchiveRow archiveEntryRow(const Recordset& rs);

} // namespace tavorin
