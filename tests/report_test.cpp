// Problems told on stderr: asset failures of one kind in a row are one line.
#include "report.h"
#include "support/stderr_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Assets that fail one after another for the same reason are one line with
// their count and the first path, told when the run ends; a path is counted
// once; '\' between folders is shown as '/', but not the second byte of a
// Shift-JIS character.
TEST(AssetReports, FailuresOfOneKindInARowAreOneLine) {
    kit::forgetReportedProblems();
    StderrCapture err;
    kit::reportAssetProblem("image\\title\\han.png", "No such file or directory");
    kit::reportAssetProblem("image\\title\\cr.png", "No such file or directory");
    kit::reportAssetProblem("image\\title\\han.png", "No such file or directory"); // told already
    kit::reportAssetProblem("dat\\x.wav", kit::kNotWav);
    kit::reportProblem("other", "something else");
    kit::reportAssetProblem("image\\\x95\\a.png", "No such file or directory");
    kit::tellAssetProblems();
    kit::tellAssetProblems(); // nothing left to tell
    EXPECT_EQ(err.text(), "miruteka: cannot load 2 assets (the first image/title/han.png): No such file or directory\n"
                          "miruteka: cannot load dat/x.wav: not a WAV sound that can be played\n"
                          "miruteka: something else\n"
                          "miruteka: cannot load image/\x95\\a.png: No such file or directory\n");
    kit::forgetReportedProblems();
}

TEST(AssetReports, AProblemIsToldOnOneLineWhateverItsText) {
    kit::forgetReportedProblems();
    StderrCapture err;
    kit::reportProblem("escaped", "a\nmiruteka: b\r\t\x1b]0;t\x07\x7f\xc2\x9b \xc2\xa0\xe3\x83\x9f\\");
    EXPECT_EQ(err.text(), "miruteka: a\\nmiruteka: b\\r\\t\\x1b]0;t\\x07\\x7f\\xc2\\x9b \xc2\xa0\xe3\x83\x9f\\\n");
    kit::forgetReportedProblems();
}

} // namespace
