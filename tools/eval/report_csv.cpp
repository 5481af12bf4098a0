// SPDX-License-Identifier: Apache-2.0
// rates.csv and scores.csv: the rates at each level and every comparison's score.
#include "eval/report.h"

#include <cstdint>
#include <string>

#include "eval/format.h"

namespace eval {

namespace {

// A field is quoted when it holds a separator, a quote or a line break; a quote inside is written
// twice, so x"y becomes "x""y".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (const char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A rate of count comparisons, or an empty field of none.
std::string CsvRate(double rate, int64_t count) { return count > 0 ? Format("%.6f", rate) : ""; }

}  // namespace

// Goes through the protocols three times, once for each table, because the tables follow one
// another in the text and have different columns.
std::string RatesCsv(const EvalSummary& s) {
    std::string out = "protocol,level,threshold,fmr,fnmr,false_matches,impostors,false_non_matches,genuines\n";
    for (const ProtocolResult& p : s.protocols) {
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            // An FMR without impostors or an FNMR without genuine comparisons becomes an empty
            // field, while the counts beside it are still written.
            out += Format("%s,%d,%d,%s,%s,%lld,%lld,%lld,%lld\n", p.key.c_str(), level, r.threshold,
                          CsvRate(r.fmr, r.impostors).c_str(), CsvRate(r.fnmr, r.genuines).c_str(),
                          static_cast<long long>(r.falseMatches), static_cast<long long>(r.impostors),
                          static_cast<long long>(r.falseNonMatches), static_cast<long long>(r.genuines));
        }
    }
    out += "\nprotocol,eer,eer_low,eer_high,t1,t2\n";
    for (const ProtocolResult& p : s.protocols) {
        // Both branches must give six columns; the undefined one writes the key and five empty
        // fields.
        if (p.eer.defined)
            out += Format("%s,%.6f,%.6f,%.6f,%d,%d\n", p.key.c_str(), p.eer.eer, p.eer.low, p.eer.high, p.eer.t1,
                          p.eer.t2);
        else
            out += p.key + ",,,,,\n";  // no genuine or no impostor comparisons
    }
    out += "\nprotocol,figure,fnmr,threshold,fmr\n";
    for (const ProtocolResult& p : s.protocols) {
        // The order here is the order of the rows, and the names go into the figure column as they
        // stand.
        const std::pair<const char*, const FmrLimit*> figures[] = {
            {"FMR100", &p.fmr100}, {"FMR1000", &p.fmr1000}, {"ZeroFMR", &p.zeroFmr}};
        for (const auto& [name, f] : figures) {
            // The values behind f->at are read in the defined case only.
            if (f->defined)
                out += Format("%s,%s,%.6f,%d,%.6f\n", p.key.c_str(), name, f->at.fnmr, f->at.threshold, f->at.fmr);
            else
                out += p.key + "," + name + ",,,\n";
        }
    }
    return out;
}

// The class is written as a word, chosen by the comparison's genuine flag, and the score as a
// whole number at the end of the row.
std::string ScoresCsv(const EvalSummary& s) {
    std::string out = "protocol,kind,reference,probe,score\n";
    for (const ProtocolResult& p : s.protocols)
        for (const ScoredComparison& c : p.comparisons)
            out += p.key + (c.genuine ? ",genuine," : ",impostor,") + CsvField(c.reference) + "," +
                   CsvField(c.probe) + Format(",%d\n", c.score);
    return out;
}

}  // namespace eval
