// Print: the comparison laid out as the report lays it out (the summary,
// then both files side by side with line numbers, the three colours and the
// spans that differ within lines), page after page; long lines run on in
// the next line of their row, so nothing is cut.
#pragma once

#include "report_writer.h"

class QPagedPaintDevice;

// Paints the comparison on the device's pages. False when cancelled or the
// device could not be painted on.
bool ql_report_print(QPagedPaintDevice *device, diff_file_t *f, const ql_report_info_t &info,
                     const ql_report_progress_t &progress = {});
