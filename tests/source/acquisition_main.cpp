#include <QCoreApplication>

int runScanTests(int argc, char** argv);
int runScanOutcomeTests(int argc, char** argv);
int runSampleReadingTests(int argc, char** argv);
int runBatchDefaultsTests(int argc, char** argv);

// One executable for source acquisition: every test class runs, the status sums failures.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (auto run :
         {runScanTests, runScanOutcomeTests, runSampleReadingTests, runBatchDefaultsTests})
        failures += run(argc, argv);
    return failures;
}
