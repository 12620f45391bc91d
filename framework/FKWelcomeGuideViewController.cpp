/*
 * The base page's constructor holds no state beyond QWidget.
 */
#include "FKWelcomeGuideViewController.h"

#include "FKWelcomeGuidePageController.h"

FKWelcomeGuideViewController::FKWelcomeGuideViewController(QWidget *parent)
    : QWidget(parent)
{
}
