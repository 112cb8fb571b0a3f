/* A .COM program: one flat image that DOS loads at offset 100h of its segment. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { *(.text) }
  /DISCARD/ : { *(.note*) *(.comment) *(.eh_frame) }
}
