<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>FKWelcomeGuidePageController</name>
    <message id="WG_BACK">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="WG_CONTINUE">
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message id="WG_DONE">
        <source>Done</source>
        <translation>Done</translation>
    </message>
</context>
</TS>
