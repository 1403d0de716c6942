// The floor for start-up timing: a bare Qt Widgets window of the login window's size, built like
// the client. Once the window is shown it appends "floor-visible" to the file named by its
// argument, as the client marks "login-visible" in its boot log; then it runs until ended.

#include <QApplication>
#include <QMainWindow>
#include <fstream>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("floor");
    window.setFixedSize(460, 540);
    window.show();
    if (argc > 1) std::ofstream(argv[1], std::ios::app) << "floor-visible\n";
    return application.exec();
}
