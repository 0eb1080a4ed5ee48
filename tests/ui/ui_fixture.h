#pragma once
// An offscreen QApplication with the agent's theme, over a throw-away home folder.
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

// A FIFO in place of the settings file holds a backup run at its first settings read, for as
// long as a test needs a run in progress. This lets that run go on: a plain file "{}" takes
// the FIFO's place for later reads, and the waiting read receives "{}" as well.
void soltar_fifo(const std::string& caminho);

// The colour drawn at `ponto` of `w`, in the coordinates of `w`, as the whole window paints it.
QColor cor_em(QWidget* w, QPoint ponto);

}  // namespace halvora::teste
