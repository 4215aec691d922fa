// SPDX-License-Identifier: GPL-2.0 OR MIT
/*
 * periph-sensor: GPIO sensors behind /dev/sensor, for libperiph's sensor
 * client (sensorInit, sensorRead, sensorDeinit).
 *
 * Each open file has its own set of sensors, so a second process that
 * opens /dev/sensor gets a set of its own; a GPIO line belongs to one set at
 * a time (a line already taken, by any consumer, is EBUSY). Closing the
 * file stops the set and frees its lines.
 *
 * Requests (ioctl numbers, no size or direction bits, as the library
 * sends them):
 *   0 add:    the address of a SensorDesc {s32 gpio; u32 param}; the GPIO
 *             number is the kernel's global one. param bits 0..15: a
 *             debounce time in milliseconds (0: none), bits 16..17: the
 *             line's bias (as it is, pull-up, pull-down; a chip that
 *             cannot set it fails the add with its errno, EOPNOTSUPP for
 *             none), bits 18..31: 0.
 *             EINVAL for a number that is no GPIO or a param with other
 *             bits, EBUSY for a line already taken, ENOSPC past
 *             PERIPH_SENSOR_MAX sensors, EFAULT for a bad address.
 *   1 delete: the sensor's number itself (1 = the first added); EINVAL
 *             out of range. Later sensors move up one.
 *   4 start:  interrupts on both edges of every line, until stop; the
 *             levels are readable at once.
 *   8 stop:   the interrupts are freed. Repeating start or stop is harmless.
 *
 * read() returns, for each sensor in registration order, two s32 in the
 * machine's byte order: its GPIO number and its level (0 or 1), as many
 * whole records as the buffer holds; 0 before start, and 0 for a buffer
 * smaller than one record. A read never waits, with O_NONBLOCK or without.
 * poll() reports the file readable once a level has changed since the last
 * read (and at start), so a select() waits for a change.
 *
 * The device has a fixed misc minor, and the module names it in its
 * aliases (devname:sensor, char-major-10-N): depmod then lists /dev/sensor
 * among the static nodes that systemd makes at boot, and the first open of
 * that node loads the module. Nothing has to load it at boot.
 */
#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/compat.h>
#include <linux/delay.h>
#include <linux/fs.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/interrupt.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/pinctrl/pinconf-generic.h>
#include <linux/poll.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/uaccess.h>
#include <linux/wait.h>

#include "uapi/periph_sensor.h"

#define SENSOR_CONSUMER		"periph-sensor"
/*
 * From the misc minors the kernel's device list keeps for local use (243 to
 * 254), so no in-tree driver takes it, nor a dynamic one (below 128, or
 * above 255 on newer kernels).
 */
#define SENSOR_MINOR		248

struct sensor_set;

struct sensor {
	struct sensor_set *set;
	int gpio;
	struct gpio_desc *desc;
	unsigned int debounce_ms;	/* waited in the handler: software debounce */
	int irq;			/* 0 while stopped */
	int level;
};

struct sensor_set {
	struct mutex lock;		/* requests and reads */
	spinlock_t state_lock;		/* levels and changed, against the handlers */
	wait_queue_head_t wait;
	bool started;
	bool changed;
	unsigned int count;
	struct sensor *sensors[PERIPH_SENSOR_MAX];
};

static irqreturn_t sensor_irq_thread(int irq, void *data)
{
	struct sensor *sensor = data;
	struct sensor_set *set = sensor->set;
	unsigned long flags;
	bool wake = false;
	int level;

	/* The line is masked until this returns: edges in the meantime are
	 * one burst, and the level after it is what counts. */
	if (sensor->debounce_ms)
		msleep(sensor->debounce_ms);
	level = gpiod_get_value_cansleep(sensor->desc);
	if (level < 0)
		return IRQ_HANDLED;

	spin_lock_irqsave(&set->state_lock, flags);
	if (level != sensor->level) {
		sensor->level = level;
		set->changed = true;
		wake = true;
	}
	spin_unlock_irqrestore(&set->state_lock, flags);
	if (wake)
		wake_up_interruptible(&set->wait);
	return IRQ_HANDLED;
}

static int sensor_enable(struct sensor *sensor)
{
	int irq, ret, level;

	irq = gpiod_to_irq(sensor->desc);
	if (irq < 0)
		return irq;
	level = gpiod_get_value_cansleep(sensor->desc);
	if (level < 0)
		return level;
	sensor->level = level;
	/* Threaded with no hard handler, so lines on chips that sleep (I2C
	 * expanders, nested interrupts) work too. */
	ret = request_threaded_irq(irq, NULL, sensor_irq_thread,
				   IRQF_TRIGGER_RISING | IRQF_TRIGGER_FALLING | IRQF_ONESHOT,
				   SENSOR_CONSUMER, sensor);
	if (ret)
		return ret;
	sensor->irq = irq;
	return 0;
}

static void sensor_disable(struct sensor *sensor)
{
	if (sensor->irq) {
		free_irq(sensor->irq, sensor);
		sensor->irq = 0;
	}
}

static void sensor_free(struct sensor *sensor)
{
	sensor_disable(sensor);
	gpio_free(sensor->gpio);
	kfree(sensor);
}

static int sensor_add(struct sensor_set *set, const void __user *argument)
{
	struct periph_sensor_desc desc;
	unsigned int bias, debounce_ms;
	struct sensor *sensor;
	int ret;

	if (copy_from_user(&desc, argument, sizeof(desc)))
		return -EFAULT;
	if (set->count == PERIPH_SENSOR_MAX)
		return -ENOSPC;
	bias = desc.param & PERIPH_SENSOR_BIAS_MASK;
	if ((desc.param & ~(PERIPH_SENSOR_DEBOUNCE_MASK | PERIPH_SENSOR_BIAS_MASK)) ||
	    bias == PERIPH_SENSOR_BIAS_MASK)
		return -EINVAL;
	if (!gpio_is_valid(desc.gpio) || !gpio_to_desc(desc.gpio))
		return -EINVAL;

	sensor = kzalloc(sizeof(*sensor), GFP_KERNEL);
	if (!sensor)
		return -ENOMEM;
	ret = gpio_request_one(desc.gpio, GPIOF_IN, SENSOR_CONSUMER);
	if (ret) {
		kfree(sensor);
		/* A number whose chip is not there is no GPIO either. */
		return ret == -EPROBE_DEFER ? -EINVAL : ret;
	}
	sensor->set = set;
	sensor->gpio = desc.gpio;
	sensor->desc = gpio_to_desc(desc.gpio);
	if (bias) {
		ret = gpiod_set_config(sensor->desc,
				       pinconf_to_config_packed(bias == PERIPH_SENSOR_PULL_UP ?
								PIN_CONFIG_BIAS_PULL_UP :
								PIN_CONFIG_BIAS_PULL_DOWN, 1));
		if (ret) {
			gpio_free(sensor->gpio);
			kfree(sensor);
			/* ENOTSUPP is the kernel's own: a caller knows EOPNOTSUPP. */
			return ret == -ENOTSUPP ? -EOPNOTSUPP : ret;
		}
	}
	debounce_ms = desc.param & PERIPH_SENSOR_DEBOUNCE_MASK;
	if (debounce_ms && gpiod_set_debounce(sensor->desc, debounce_ms * 1000))
		sensor->debounce_ms = debounce_ms;	/* the chip has none */

	if (set->started) {
		ret = sensor_enable(sensor);
		if (ret) {
			gpio_free(sensor->gpio);
			kfree(sensor);
			return ret;
		}
	}
	set->sensors[set->count++] = sensor;
	return 0;
}

static int sensor_delete(struct sensor_set *set, unsigned long number)
{
	unsigned int index;

	if (number < 1 || number > set->count)
		return -EINVAL;
	index = number - 1;
	sensor_free(set->sensors[index]);
	memmove(&set->sensors[index], &set->sensors[index + 1],
		(set->count - number) * sizeof(set->sensors[0]));
	set->sensors[--set->count] = NULL;
	return 0;
}

static void sensor_stop(struct sensor_set *set)
{
	unsigned int i;

	for (i = 0; i < set->count; i++)
		sensor_disable(set->sensors[i]);
	set->started = false;
}

static int sensor_start(struct sensor_set *set)
{
	unsigned long flags;
	unsigned int i;
	int ret;

	if (set->started)
		return 0;
	for (i = 0; i < set->count; i++) {
		ret = sensor_enable(set->sensors[i]);
		if (ret) {
			sensor_stop(set);	/* none of this start stays */
			return ret;
		}
	}
	spin_lock_irqsave(&set->state_lock, flags);
	set->started = true;
	set->changed = true;
	spin_unlock_irqrestore(&set->state_lock, flags);
	wake_up_interruptible(&set->wait);
	return 0;
}

static long sensor_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct sensor_set *set = file->private_data;
	long ret;

	mutex_lock(&set->lock);
	switch (cmd) {
	case PERIPH_SENSOR_ADD:
		ret = sensor_add(set, (const void __user *)arg);
		break;
	case PERIPH_SENSOR_DEL:
		ret = sensor_delete(set, arg);
		break;
	case PERIPH_SENSOR_START:
		ret = sensor_start(set);
		break;
	case PERIPH_SENSOR_STOP:
		sensor_stop(set);
		ret = 0;
		break;
	default:
		ret = -ENOTTY;
		break;
	}
	mutex_unlock(&set->lock);
	return ret;
}

#ifdef CONFIG_COMPAT
/* A 32-bit program on a 64-bit kernel: add's argument is a 32-bit pointer,
 * delete's a plain number. */
static long sensor_compat_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	if (cmd == PERIPH_SENSOR_ADD)
		arg = (unsigned long)compat_ptr(arg);
	return sensor_ioctl(file, cmd, arg);
}
#endif

static ssize_t sensor_read(struct file *file, char __user *buffer, size_t length, loff_t *offset)
{
	struct sensor_set *set = file->private_data;
	struct periph_sensor_reading records[PERIPH_SENSOR_MAX];
	unsigned long flags;
	unsigned int count, i;

	mutex_lock(&set->lock);
	count = set->started ? min_t(size_t, set->count, length / sizeof(records[0])) : 0;
	spin_lock_irqsave(&set->state_lock, flags);
	for (i = 0; i < count; i++) {
		records[i].gpio = set->sensors[i]->gpio;
		records[i].level = set->sensors[i]->level;
	}
	if (count)
		set->changed = false;
	spin_unlock_irqrestore(&set->state_lock, flags);
	mutex_unlock(&set->lock);

	if (copy_to_user(buffer, records, count * sizeof(records[0])))
		return -EFAULT;
	return count * sizeof(records[0]);
}

static __poll_t sensor_poll(struct file *file, poll_table *wait)
{
	struct sensor_set *set = file->private_data;
	unsigned long flags;
	__poll_t mask = 0;

	poll_wait(file, &set->wait, wait);
	spin_lock_irqsave(&set->state_lock, flags);
	if (set->started && set->changed)
		mask = EPOLLIN | EPOLLRDNORM;
	spin_unlock_irqrestore(&set->state_lock, flags);
	return mask;
}

static int sensor_open(struct inode *inode, struct file *file)
{
	struct sensor_set *set;

	set = kzalloc(sizeof(*set), GFP_KERNEL);
	if (!set)
		return -ENOMEM;
	mutex_init(&set->lock);
	spin_lock_init(&set->state_lock);
	init_waitqueue_head(&set->wait);
	file->private_data = set;
	return nonseekable_open(inode, file);
}

static int sensor_release(struct inode *inode, struct file *file)
{
	struct sensor_set *set = file->private_data;

	sensor_stop(set);
	while (set->count)
		sensor_free(set->sensors[--set->count]);
	mutex_destroy(&set->lock);
	kfree(set);
	return 0;
}

static const struct file_operations sensor_fops = {
	.owner		= THIS_MODULE,
	.open		= sensor_open,
	.release	= sensor_release,
	.read		= sensor_read,
	.poll		= sensor_poll,
	.unlocked_ioctl	= sensor_ioctl,
#ifdef CONFIG_COMPAT
	.compat_ioctl	= sensor_compat_ioctl,
#endif
};

static struct miscdevice sensor_device = {
	.minor	= SENSOR_MINOR,
	.name	= "sensor",
	.fops	= &sensor_fops,
	.mode	= 0660,		/* with the udev rule's group, not only root */
};

static int __init sensor_init(void)
{
	int ret = misc_register(&sensor_device);

	if (ret)
		return ret;
	pr_info("/dev/sensor ready: each open file holds up to %d GPIO sensors\n", PERIPH_SENSOR_MAX);
	return 0;
}

static void __exit sensor_exit(void)
{
	misc_deregister(&sensor_device);
}

module_init(sensor_init);
module_exit(sensor_exit);

MODULE_DESCRIPTION("GPIO sensors behind /dev/sensor for libperiph");
MODULE_AUTHOR("The periph developers");
MODULE_LICENSE("Dual MIT/GPL");
MODULE_ALIAS_MISCDEV(SENSOR_MINOR);
MODULE_ALIAS("devname:sensor");
