/*
 * Holds the command table of the program: one row per command, joining the words the user types
 * and the help shown for it to the function that carries it out. It is plain data behind one
 * accessor and runs no command itself. Three of the names, those beginning with "state", are two
 * words long, so matching a command by its first word alone cannot tell them apart, and "info" and
 * "state info" are different rows. The help texts repeat defaults and limits that the Run
 * functions apply, and nothing here ties the two together, so a change to one has to be made in
 * the other.
 */
#include "cli/commands.h"

namespace quorlin::cli {

// Rows are filled by position: name, arguments, one-line summary, long help, a flag, then the
// function. The flag is false in the rows whose help says that the command needs no analyzer or
// does not use the bus (info, convert, state info, plot) and true in the others, so a new row must
// choose it to match. Adjacent string literals join with nothing between them: a help line ends
// where "\n" is written, as the plot row shows, where one line is made of two literals. The last
// literal of each long help has no "\n", so whoever prints it must end the line.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands{
      {"settings", "[--json]", "read the identification and configuration",
       "Opens the analyzer, reads its identification and configuration (points, start and stop\n"
       "frequency, sweep time, span, reference position and value, averaging, smoothing), prints\n"
       "the report on stdout and returns the analyzer to local control. Changes no setting.\n"
       "--json prints one JSON object instead, with the averaging and smoothing states as well\n"
       "(\"AVERO?;\", \"SMOOO?;\"), units in its keys (start_hz, sweep_time_s) and null for a\n"
       "value whose read failed; the README lists its keys.",
       true, &RunSettings},
      {"init", "", "open the connection: checks that the analyzer listens",
       "Opens the device at the address and sends the debug command \"DEBU ON;\". The analyzer\n"
       "returns to local control when the program ends. Through a GPIB library the command fails\n"
       "when nothing listens at the address. A Prologix adapter (prologix:, prologix-tcp:) cannot\n"
       "detect a missing listener: through it nothing is verified, and `settings` shows whether\n"
       "the analyzer answers.", true, &RunInit},
      {"preset", "", "preset the analyzer",
       "Opens the analyzer and sends \"PRES;\": every setting returns to its preset value.", true, &RunPreset},
      {"measure",
       "[-o FILE] [--user-info TEXT] [--form5] [--display-settings] [--channel 1|2] [--plot OUT]\n"
       "        [--format ma|db|ri] [--freq-unit hz|khz|mhz|ghz] [--digits N] [--touchstone 1|2] [--header full]\n"
       "        [--format touchstone|csv|citi] [--points N] [--start F] [--stop F] [--ifbw HZ] [--average N]\n"
       "        [--repeat N [--interval SECONDS]]",
       "read S11, S21, S12 and S22 and write a .s2p file",
       "Reads the configuration, then S11, S21, S12 and S22 of the channel (default 1), each in one\n"
       "single sweep (with averaging on: \"AVERREST;\" and a complete average of factor fresh sweeps,\n"
       "\"OPC?;NUMG factor;\"), and writes them as a Touchstone file: FILE, or QVX_S2P_MMDDYYYY_HHMMSS.s2p in\n"
       "the current folder; a FILE named .csv is a CSV table, one named .cti or .citi a CITIfile.\n"
       "--form5 transfers binary data (faster), FORM4 ASCII otherwise (older\n"
       "analyzers). --user-info sets the file's User Info line (default \"I'm lazy\");\n"
       "--display-settings prints the configuration report. Changes on the analyzer: the active\n"
       "channel, the measured parameter and the output format; the sweep is left continuous.\n"
       "When opening the analyzer or reading its configuration (identification, points, frequency\n"
       "range, sweep time, span) fails, the command ends there, with no sweep sent; when that or\n"
       "reading a trace fails, no file is written and an existing file is left as it was. A reply\n"
       "that waits for sweeps is allowed the timeout plus their time (sweep time x count, a tenth\n"
       "more and 2 s) when they would take more than half the timeout; a failed read of the reference, averaging or smoothing settings is\n"
       "reported but does not stop the measurement.\n"
       "--plot OUT.png|svg|pdf draws the measurement after writing it.\n"
       "\n"
       "The file (default: magnitude-angle, GHz, six decimals, Touchstone 1; a CSV table or a\n"
       "CITIfile has every digit by default, a CITIfile real-imaginary pairs and Hz):\n"
       "  --format TYPE         touchstone, csv or citi, for a FILE whose name does not say (-o -);\n"
       "                        given beside a value form: --format csv --format db\n"
       "  --format ma|db|ri     magnitude-angle, dB-angle or real-imaginary\n"
       "  --freq-unit UNIT      the frequency column in hz, khz, mhz or ghz\n"
       "  --digits N            N significant digits (1 to 17) for every value; frequencies keep\n"
       "                        at least 12 so that no two points merge\n"
       "  --touchstone 2        Touchstone 2.0 keywords ([Version] 2.0 ... [End])\n"
       "  --header full         comment lines with the identification, channel, sweep, averaging,\n"
       "                        smoothing, reference, bus and address, and the ISO 8601 time (a CSV\n"
       "                        table has comment lines only then)\n"
       "The sweep, set on the analyzer before measuring (and left so):\n"
       "  --points N            3, 11, 26, 51, 101, 201, 401, 801 or 1601 points (read back);\n"
       "                        more, up to 100000, with --start and --stop: measured in\n"
       "                        segments of as many as the analyzer sweeps, together one\n"
       "                        exact linear grid filed as one sweep (segment 3 of 7 on the\n"
       "                        progress line), the analyzer's own points, start and stop\n"
       "                        put back afterwards; a grid that no segments hit exactly\n"
       "                        with seven-digit settings is refused, naming the nearest\n"
       "                        point counts that work\n"
       "  --start F, --stop F   frequencies such as 300kHz, 1.5GHz, 100M or 2e9 (k, M and G alone\n"
       "                        are units, m is mega too); the start below the stop;\n"
       "                        at most seven significant digits, as the analyzer is sent them\n"
       "  --ifbw HZ             the IF bandwidth, 10 to 6000 Hz (such as 1kHz); the analyzer takes\n"
       "                        its step at or above it, read back for the full header\n"
       "  --average N           averaging on with factor N (1 to 999): each trace a complete average\n"
       "                        of N sweeps\n"
       "A series:\n"
       "  --repeat N            N measurements into FILE_001.s2p, FILE_002.s2p, ..., each written\n"
       "                        when it is complete; Ctrl-C (or SIGTERM) stops at once, keeps the\n"
       "                        files written and writes none for the one cut short (exit status 130)\n"
       "  --interval SECONDS    from the start of one measurement to the start of the next\n"
       "                        (default 0: back to back)",
       true, &RunMeasure},
      {"peak", "[--count N] [--form5] [--json]", "repeated S21 peak measurement (N sweeps, default 10)",
       "Reads the configuration, then sets channel 1, S21, 401 points, reference position 7.5,\n"
       "reference value 0 and the output format (FORM4, FORM5 with --form5) on the analyzer, takes\n"
       "N sweeps of S21 (each a complete average when averaging is on) and prints the peak level and\n"
       "frequency of each: \"[k] max LEVEL dB @ FREQ MHz\", or \"[k] read failed\". These settings\n"
       "stay changed. --json prints one JSON object instead (level_db and frequency_hz of each sweep,\n"
       "null for a failed read).",
       true, &RunPeak},
      {"averaging-smoothing", "", "switch averaging (factor 5) and smoothing (aperture 1) on",
       "Sets the averaging factor 5 and switches averaging on, then the smoothing aperture 1 and\n"
       "switches smoothing on. The analyzer is left in remote mode.",
       true, &RunAveragingSmoothing},
      {"scan", "[--json]", "list the instruments answering at addresses 1 to 30",
       "Asks every primary address from 1 to 30 for its identification, with a 300 ms timeout\n"
       "unless --timeout says otherwise, and prints the addresses that answer. --json prints one\n"
       "JSON object at the end instead.",
       true, &RunScan},
      {"info", "FILE [--json]", "describe a Touchstone, CSV or CITIfile network file",
       "Reads a Touchstone v1 or 2.0 one- or two-port file, a CSV table or a CITIfile, ours or\n"
       "another tool's (the name or the content says which), and prints its\n"
       "ports, points, frequency range, reference, comment lines and, for a two-port, the S21\n"
       "peak with its -3 dB points. --json prints one JSON object instead. Needs no analyzer.",
       false, &RunInfo},
      {"convert",
       "IN -o OUT [--format ma|db|ri] [--freq-unit hz|khz|mhz|ghz] [--digits N] [--touchstone 1|2]\n"
       "        [--format touchstone|csv|citi] [--header full]",
       "rewrite a network file in another layout or type",
       "Reads a Touchstone file (version 1 or 2.0, one or two ports, any layout the reader takes),\n"
       "a CSV table or a CITIfile and writes the same network to OUT with its comment lines, in\n"
       "the layout asked for (default: magnitude-angle, GHz, six decimals, Touchstone 1; --digits\n"
       "17 keeps every digit) and the type OUT's name says (.csv, .cti, .citi; --format TYPE when it\n"
       "says none). A CSV table carries the comment lines only with --header full. OUT must not\n"
       "name the other port count (.s1p for a two-port). Needs no analyzer.",
       false, &RunConvert},
      {"write", "TEXT", "send TEXT to the analyzer",
       "Opens the analyzer and sends TEXT as it is, for example \"AVERON;\". Nothing is read back.", true,
       &RunWrite},
      {"query", "TEXT [--hex]", "send TEXT and print the reply",
       "Opens the analyzer, sends TEXT and prints the reply up to its end (END on the bus): bytes\n"
       "that are not printable are shown as escapes (\\n, \\x00), and the line feed that ends the\n"
       "reply ends the line. --hex prints a hex dump instead, for binary replies such as a FORM5\n"
       "array (\"FORM5;OUTPDATA;\").",
       true, &RunQuery},
      {"state save", "FILE [--no-calibration]", "save the analyzer's state and calibration in a backup file",
       "Reads the identification, the stimulus (points, start, stop), the learn string (\"OUTPLEAS;\",\n"
       "the instrument state) and the active calibration (its type and every error-term array,\n"
       "\"OUTPCALC01;\" ...) and writes them to FILE (a .qbk backup, see the README's Backups),\n"
       "complete or not at all. --no-calibration saves the learn string alone. Without an active\n"
       "calibration the state is saved alone (\"no calibration is active: saved the state alone\").\n"
       "Changes on the analyzer: the output format becomes FORM5.",
       true, &RunStateSave},
      {"state load", "FILE [--force]", "restore the analyzer's state and calibration from a backup file",
       "Checks the whole backup file first (version, checksums, lengths, the arrays against its\n"
       "stimulus) and sends nothing when it is damaged. Refuses a backup of another model (the\n"
       "identification's second field) unless --force. Sends the learn string, checks the stimulus,\n"
       "then FORM5, the calibration type, each error-term array and \"SAVC;\", asking the analyzer\n"
       "after each whether it refused it; then reads the learn string and the calibration type back\n"
       "and says what is active. A failure part-way says what the analyzer now holds. Ctrl-C lets the\n"
       "block being sent finish, then stops (exit status 130). Replaces the analyzer's state and\n"
       "calibration.",
       true, &RunStateLoad},
      {"state info", "FILE [--json]", "describe a backup file",
       "Checks a backup file as state load does and prints the analyzer it came from, the date, the\n"
       "stimulus, the calibration with the range of each error-term array, and the learn string's\n"
       "size. Needs no analyzer. --json prints one JSON object instead (keys in the README).",
       false, &RunStateInfo},
      {"plot", "FILE [-o OUT.png|svg|pdf] [--size WxH]", "draw a network file as a picture",
       "Reads a one- or two-port Touchstone file, CSV table or CITIfile and draws |S21| and |S12|,\n"
       "|S11| and |S22| in dB, "
       "the phase of each and a Smith chart of S11 and S22 (a one-port file: S11 only), with the\n"
       "S21 peak and its -3 dB points marked. The extension of OUT picks PNG, SVG or PDF (one A4\n"
       "landscape page); without -o the picture is FILE's name with .png, beside it, and never\n"
       "replaces a file (NAME_2.png, NAME_3.png, ... when it is taken). --size sets the PNG and SVG\n"
       "size in pixels (default 1000x750). Needs no display and does not use the bus.",
       false, &RunPlot},
  };
  // The vector is built on the first call, once even if threads race for it, and each later call
  // returns the same one. Being const, it never regrows, so a pointer or reference to a row stays
  // good until static objects are destroyed at exit. Callers should bind the result to a
  // reference, since a plain copy would duplicate the table and its rows would have the copy's
  // shorter life.
  return commands;
}

}  // namespace quorlin::cli
