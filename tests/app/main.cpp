#include <QApplication>

int runStartupTests(int argc, char** argv);
int runCollectionTests(int argc, char** argv);
int runSetupAccessTests(int argc, char** argv);
int runHeadlessTests(int argc, char** argv);
int runRelayTests(int argc, char** argv);
int runConfigModeTests(int argc, char** argv);

// One executable for the application group: every test class runs, the status sums failures.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    for (auto run : {runStartupTests, runCollectionTests, runSetupAccessTests, runHeadlessTests,
                     runRelayTests, runConfigModeTests})
        failures += run(argc, argv);
    return failures;
}
