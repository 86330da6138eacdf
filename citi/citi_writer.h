#pragma once
// A network as a CITIfile, revision A.01.01, as the analyzer family and RF
// software read it:
//
//   CITIFILE A.01.01
//   NAME DATA
//   COMMENT <each comment line>
//   COMMENT YEAR MONTH DAY HOUR MINUTE SECONDS
//   CONSTANT TIME 2008 07 02 03 38 55        (when the time is known)
//   VAR FREQ MAG 201
//   DATA S[1,1] RI                           (S[1,1] alone for one port,
//   DATA S[1,2] RI                            else the matrix row by row)
//   DATA S[2,1] RI
//   DATA S[2,2] RI
//   SEG_LIST_BEGIN / SEG 300000 3000000000 201 / SEG_LIST_END
//                    (an exact linear grid, citi_grid.h; else VAR_LIST_BEGIN,
//                     one frequency in Hz a line, VAR_LIST_END)
//   BEGIN / one "real,imaginary" line a point / END     (one block per DATA)
//
// CR LF lines, '.' decimals whatever the locale.

#include <optional>
#include <string>
#include <vector>

#include "analysis/two_port.h"
#include "base/result.h"
#include "base/timestamp.h"

namespace quorlin {

// digits: significant digits of every value, or 0 for the shortest text that
// reads back as the same number (frequencies keep at least 12). The format
// has no place for a reference impedance: readers take 50 ohms, so another
// z0 is refused ("error writing file: ..."). A trace slot that is empty is
// written as one never measured (zeros).
Result<std::string> FormatCiti(const TwoPort& data, const std::vector<std::string>& comments,
                               const std::optional<Timestamp>& measured, int digits = 0);

// The CITIfile name of an S-parameter: "S[2,1]" for kS21.
std::string CitiSparamName(SparamIndex sparam);

}  // namespace quorlin
