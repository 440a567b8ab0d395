/*
 * Gives the shared page records their single storage, so handlers and renderers use the same
 * objects.
 */
#include "panels/page_records.h"

namespace tolvane {

ComNavPage ComNav1Page{};
ComNavPage ComNav2Page{};
DmePage DmePageRecord{};
AdfPage AdfPageRecord{};
TransponderPage TransponderPageRecord{};
AutopilotPage AutopilotPageRecord{};

}  // namespace tolvane
