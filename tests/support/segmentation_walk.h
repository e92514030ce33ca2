#pragma once
// The segmentation panel as a user meets it in any window that embeds it: its three check boxes
// ticked one at a time through all eight combinations, and each state checked for controls
// that are squeezed, cut, covered or out of view.
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <string>

class TFrame1;

namespace windowfit {

// The narrowest a slider may be and still be set with the pointer to the value wanted.
constexpr int kUsableSlider = 100;

// Every control the panel shows stands whole: at least its least size (its text whole, a
// group's choices readable), a slider at least kUsableSlider wide, over no other control of the
// panel, and wholly in view in its window. The failure names each control that is not.
::testing::AssertionResult ControlsWhole(QWidget* panel);

// Ticks and unticks the panel's "Smooth feature", "Adapt Threshold" and "Segment by Secondary
// Feature" boxes by clicks, one box a step, so that the panel passes through all eight
// combinations and ends as it began; calls check in each, with the boxes then ticked named.
void WalkSegmentationBoxes(TFrame1& panel, const std::function<void(const std::string&)>& check);

}  // namespace windowfit
