#include <QCoreApplication>

int runOptionsFormTests(int argc, char** argv);
int runAssignmentListTests(int argc, char** argv);

// One executable for the configuration group: every test class runs, the status sums failures.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runOptionsFormTests(argc, argv) + runAssignmentListTests(argc, argv);
}
