/* SPDX-License-Identifier: (GPL-2.0 WITH Linux-syscall-note) OR MIT */
/*
 * /dev/sensor, the periph-sensor driver's interface: the request numbers,
 * the records they carry and their limits. The driver, libperiph's sensor
 * client and the board simulator's model of the driver all include this
 * file; periph.h's SensorDesc is checked against it.
 *
 * The request numbers carry no size or direction bits: the driver copies
 * the add record itself and takes the delete's argument as a number.
 */
#ifndef _UAPI_PERIPH_SENSOR_H
#define _UAPI_PERIPH_SENSOR_H

#include <linux/types.h>

#define PERIPH_SENSOR_ADD	0	/* argument: the address of a struct periph_sensor_desc */
#define PERIPH_SENSOR_DEL	1	/* argument: the sensor's number, 1 = the first added */
#define PERIPH_SENSOR_START	4	/* interrupts on both edges of every line */
#define PERIPH_SENSOR_STOP	8

/* The most sensors one open file of /dev/sensor can hold. */
#define PERIPH_SENSOR_MAX	32

/* param: bits 0..15 a debounce time in milliseconds (0: none); bits 16
 * and 17 the line's bias, set as the sensor is added (a button between the
 * pin and ground wants the pull-up); the other bits are 0. */
#define PERIPH_SENSOR_DEBOUNCE_MASK	0x0000ffffU
#define PERIPH_SENSOR_BIAS_MASK		0x00030000U
#define PERIPH_SENSOR_BIAS_AS_IS	0x00000000U	/* the line's bias left as it is */
#define PERIPH_SENSOR_PULL_UP		0x00010000U
#define PERIPH_SENSOR_PULL_DOWN		0x00020000U

/* What the add request takes: a global GPIO number and its param. */
struct periph_sensor_desc {
	__s32 gpio;
	__u32 param;
};

/* What read() returns, one for each sensor in registration order. */
struct periph_sensor_reading {
	__s32 gpio;
	__s32 level;	/* 0 or 1 */
};

#endif /* _UAPI_PERIPH_SENSOR_H */
