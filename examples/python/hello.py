import periph

with periph.Display("1:0x27:pcf8574:16x2") as lcd:
    lcd.write_string("Hello, world!\n23.5°C Grüße →")
