// SPDX-License-Identifier: GPL-2.0 OR MIT
/*
 * periph-test-gpio: a GPIO chip for the sensor driver's tests in a virtual
 * machine, labelled as a Raspberry Pi's header chip (the module's `label`:
 * "pinctrl-bcm2711" by default, a Pi 4's; "pinctrl-bcm2835" for a Pi 3,
 * "pinctrl-rp1" for a Pi 5), 58 lines, whose input levels the test sets and
 * which interrupts on their edges as a real chip does.
 *
 * /sys/kernel/debug/periph-test-gpio/levels: write "LINE LEVEL" to drive a
 * line, "LINE -" to leave it undriven, where it reads as its bias sets it
 * (1 pulled up, else 0, as an open button); reading lists the lines that
 * are 1. Lines 50 and up cannot set their bias (EOPNOTSUPP's case). The chip sleeps (can_sleep),
 * its interrupts are nested and handled in the writer's context, so the
 * consumer must use a threaded handler, as on an I2C expander.
 */
#include <linux/debugfs.h>
#include <linux/gpio/driver.h>
#include <linux/interrupt.h>
#include <linux/irq.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/pinctrl/pinconf-generic.h>
#include <linux/platform_device.h>
#include <linux/slab.h>
#include <linux/uaccess.h>
#include <linux/version.h>

#define TEST_GPIO_LINES 58
#define TEST_GPIO_FIRST_WITHOUT_BIAS 50

static char *label = "pinctrl-bcm2711";
module_param(label, charp, 0444);
MODULE_PARM_DESC(label, "the chip's label, as the header chip of the Pi under test");

/* An immutable irq_chip came with 5.19; before, gpiolib changes the chip's. */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 19, 0)
#define TEST_GPIO_IRQ_CHIP const struct irq_chip
#else
#define TEST_GPIO_IRQ_CHIP struct irq_chip
#endif

struct test_gpio {
	struct gpio_chip chip;
	struct mutex lock;
	DECLARE_BITMAP(levels, TEST_GPIO_LINES);
	DECLARE_BITMAP(masked, TEST_GPIO_LINES);
	DECLARE_BITMAP(undriven, TEST_GPIO_LINES);
	DECLARE_BITMAP(pulled_up, TEST_GPIO_LINES);
	unsigned int types[TEST_GPIO_LINES];
	struct dentry *debugfs;
	struct platform_device *device;
};

static struct test_gpio *test_gpio;

static int test_gpio_get(struct gpio_chip *chip, unsigned int line)
{
	struct test_gpio *gpio = gpiochip_get_data(chip);
	int level;

	mutex_lock(&gpio->lock);
	level = test_bit(line, gpio->undriven) ? test_bit(line, gpio->pulled_up) : test_bit(line, gpio->levels);
	mutex_unlock(&gpio->lock);
	return level;
}

static int test_gpio_set_config(struct gpio_chip *chip, unsigned int line, unsigned long config)
{
	struct test_gpio *gpio = gpiochip_get_data(chip);
	const enum pin_config_param param = pinconf_to_config_param(config);

	if (line >= TEST_GPIO_FIRST_WITHOUT_BIAS ||
	    (param != PIN_CONFIG_BIAS_PULL_UP && param != PIN_CONFIG_BIAS_PULL_DOWN && param != PIN_CONFIG_BIAS_DISABLE))
		return -ENOTSUPP;
	mutex_lock(&gpio->lock);
	assign_bit(line, gpio->pulled_up, param == PIN_CONFIG_BIAS_PULL_UP);
	mutex_unlock(&gpio->lock);
	return 0;
}

static int test_gpio_direction_input(struct gpio_chip *chip, unsigned int line)
{
	return 0;
}

static int test_gpio_get_direction(struct gpio_chip *chip, unsigned int line)
{
	return GPIO_LINE_DIRECTION_IN;
}

static void test_gpio_irq_mask(struct irq_data *data)
{
	struct gpio_chip *chip = irq_data_get_irq_chip_data(data);
	struct test_gpio *gpio = gpiochip_get_data(chip);

	set_bit(irqd_to_hwirq(data), gpio->masked);
	gpiochip_disable_irq(chip, irqd_to_hwirq(data));
}

static void test_gpio_irq_unmask(struct irq_data *data)
{
	struct gpio_chip *chip = irq_data_get_irq_chip_data(data);
	struct test_gpio *gpio = gpiochip_get_data(chip);

	gpiochip_enable_irq(chip, irqd_to_hwirq(data));
	clear_bit(irqd_to_hwirq(data), gpio->masked);
}

static int test_gpio_irq_set_type(struct irq_data *data, unsigned int type)
{
	struct gpio_chip *chip = irq_data_get_irq_chip_data(data);
	struct test_gpio *gpio = gpiochip_get_data(chip);

	if (type & ~IRQ_TYPE_EDGE_BOTH)
		return -EINVAL;
	gpio->types[irqd_to_hwirq(data)] = type;
	return 0;
}

static TEST_GPIO_IRQ_CHIP test_gpio_irq_chip = {
	.name		= "periph-test-gpio",
	.irq_mask	= test_gpio_irq_mask,
	.irq_unmask	= test_gpio_irq_unmask,
	.irq_set_type	= test_gpio_irq_set_type,
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 19, 0)
	.flags		= IRQCHIP_IMMUTABLE,
	GPIOCHIP_IRQ_RESOURCE_HELPERS,
#endif
};

/* Sets a line's level; its interrupt on the edge, in this context. */
static void test_gpio_set_level(struct test_gpio *gpio, unsigned int line, bool level)
{
	unsigned int type, irq = 0;
	bool was;

	mutex_lock(&gpio->lock);
	was = test_bit(line, gpio->levels);
	clear_bit(line, gpio->undriven);
	assign_bit(line, gpio->levels, level);
	type = gpio->types[line];
	if (was != level && !test_bit(line, gpio->masked) &&
	    (type & (level ? IRQ_TYPE_EDGE_RISING : IRQ_TYPE_EDGE_FALLING)))
		irq = irq_find_mapping(gpio->chip.irq.domain, line);
	mutex_unlock(&gpio->lock);
	if (irq)
		handle_nested_irq(irq);
}

static ssize_t test_gpio_levels_write(struct file *file, const char __user *buffer, size_t length,
				      loff_t *offset)
{
	unsigned int line, level;
	char text[32], undriven;

	if (length >= sizeof(text))
		return -EINVAL;
	if (copy_from_user(text, buffer, length))
		return -EFAULT;
	text[length] = '\0';
	if (sscanf(text, "%u %c", &line, &undriven) == 2 && undriven == '-' && line < TEST_GPIO_LINES) {
		mutex_lock(&test_gpio->lock);
		set_bit(line, test_gpio->undriven);
		mutex_unlock(&test_gpio->lock);
		return length;
	}
	if (sscanf(text, "%u %u", &line, &level) != 2 || line >= TEST_GPIO_LINES || level > 1)
		return -EINVAL;
	test_gpio_set_level(test_gpio, line, level);
	return length;
}

static ssize_t test_gpio_levels_read(struct file *file, char __user *buffer, size_t length, loff_t *offset)
{
	char text[TEST_GPIO_LINES * 3 + 2];
	unsigned int line;
	int used = 0;

	mutex_lock(&test_gpio->lock);
	for_each_set_bit(line, test_gpio->levels, TEST_GPIO_LINES)
		used += scnprintf(text + used, sizeof(text) - used, "%u ", line);
	mutex_unlock(&test_gpio->lock);
	used += scnprintf(text + used, sizeof(text) - used, "\n");
	return simple_read_from_buffer(buffer, length, offset, text, used);
}

static const struct file_operations test_gpio_levels_fops = {
	.owner	= THIS_MODULE,
	.write	= test_gpio_levels_write,
	.read	= test_gpio_levels_read,
};

static int __init test_gpio_init(void)
{
	struct gpio_irq_chip *girq;
	int ret;

	test_gpio = kzalloc(sizeof(*test_gpio), GFP_KERNEL);
	if (!test_gpio)
		return -ENOMEM;
	/* A parent device, as every real chip has (5.10's gpiolib needs one). */
	test_gpio->device = platform_device_register_simple("periph-test-gpio", PLATFORM_DEVID_NONE, NULL, 0);
	if (IS_ERR(test_gpio->device)) {
		ret = PTR_ERR(test_gpio->device);
		kfree(test_gpio);
		return ret;
	}
	test_gpio->chip.parent = &test_gpio->device->dev;
	mutex_init(&test_gpio->lock);
	test_gpio->chip.label = label;
	test_gpio->chip.owner = THIS_MODULE;
	test_gpio->chip.base = -1;
	test_gpio->chip.ngpio = TEST_GPIO_LINES;
	test_gpio->chip.can_sleep = true;
	test_gpio->chip.get = test_gpio_get;
	test_gpio->chip.direction_input = test_gpio_direction_input;
	test_gpio->chip.get_direction = test_gpio_get_direction;
	test_gpio->chip.set_config = test_gpio_set_config;
	girq = &test_gpio->chip.irq;
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 19, 0)
	gpio_irq_chip_set_chip(girq, &test_gpio_irq_chip);
#else
	girq->chip = &test_gpio_irq_chip;
#endif
	girq->handler = handle_simple_irq;
	girq->default_type = IRQ_TYPE_NONE;
	girq->threaded = true;
	bitmap_fill(test_gpio->masked, TEST_GPIO_LINES);

	ret = gpiochip_add_data(&test_gpio->chip, test_gpio);
	if (ret) {
		platform_device_unregister(test_gpio->device);
		kfree(test_gpio);
		return ret;
	}
	test_gpio->debugfs = debugfs_create_dir("periph-test-gpio", NULL);
	debugfs_create_file("levels", 0600, test_gpio->debugfs, NULL, &test_gpio_levels_fops);
	return 0;
}

static void __exit test_gpio_exit(void)
{
	debugfs_remove_recursive(test_gpio->debugfs);
	gpiochip_remove(&test_gpio->chip);
	platform_device_unregister(test_gpio->device);
	kfree(test_gpio);
}

module_init(test_gpio_init);
module_exit(test_gpio_exit);

MODULE_DESCRIPTION("A GPIO chip with interrupts whose levels a test sets");
MODULE_LICENSE("Dual MIT/GPL");
