#pragma once
// An offscreen QApplication with the agent's theme, over a throw-away home folder.
#include "support/fake_net_control.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QColor>
#include <QPoint>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace halvora::teste {

class TesteInterface : public ::testing::Test {
protected:
    TesteInterface();
    // Destroys the main window (if a test built one) before the application.
    ~TesteInterface() override;

    TempHome home;
    std::unique_ptr<QApplication> app;
};

// Holds the next backup run at its share connection (a fake `net` that waits a minute), for
// as long as a test needs a run in progress; soltar() kills that `net`, the connection fails
// and the run goes on to its end.
class ExecucaoPresa {
public:
    explicit ExecucaoPresa(const TempHome& home);
    void soltar() const;

private:
    NetFalso net_;
};

// The colour drawn at `ponto` of `w`, in the coordinates of `w`, as the whole window paints it.
QColor cor_em(QWidget* w, QPoint ponto);

}  // namespace halvora::teste
