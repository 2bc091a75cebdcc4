#include <QCoreApplication>

#include <time.h>

int runSaveRunTests(int argc, char** argv);
int runSaveValueTests(int argc, char** argv);
int runSaveFailureTests(int argc, char** argv);
int runSaveValidationTests(int argc, char** argv);

// One executable for the batch save: every test class runs, the status sums failures. The zone
// is one away from UTC, so that a shifted date-time shows.
int main(int argc, char** argv) {
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (auto run :
         {runSaveRunTests, runSaveValueTests, runSaveFailureTests, runSaveValidationTests})
        failures += run(argc, argv);
    return failures;
}
