<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="WG_BACK">
        <source>Go back</source>
        <translation>Go back</translation>
    </message>
    <message id="PREFS_NETWORK">
        <source>network and VNC</source>
        <translation>network and VNC</translation>
    </message>
</context>
</TS>
