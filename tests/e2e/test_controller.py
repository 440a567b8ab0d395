"""The program with the virtual controller: connection, download, status and rate texts, and
the controller coming and going."""
import re
import subprocess
import time
import unittest

import rig


class ControllerLink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = rig.build()

    def test_connects_downloads_settles_and_measures_the_rate(self):
        with rig.Rig(self.bin) as r:
            r.panel('attach')
            r.program()
            i = r.wait_line(r'^ContLbl: Zirav Evovu Zaravovivu: Connected$', 10)
            j = r.wait_line(r'^MainStatusBar: Action: download completed$', 5, i)
            r.wait_line(r'^MainStatusBar: Status: OK$', 16, j)
            # A few rate windows of normal operation: about 40 passes a second at 25 ms.
            time.sleep(3.5)
            rates = [int(m.group(1)) for l in r.lines()
                     for m in [re.match(r'^Label1: BoardFreq\. : (\d+)Hz / \(\d+Hz\) -\d+$', l)] if m]
            self.assertGreaterEqual(len(rates), 3)
            self.assertTrue(30 <= rates[-1] <= 42, f'rate {rates[-1]}')

            n = len(r.lines())
            r.panel('detach')
            r.wait_line(r'^ContLbl: Zirav Evovu Zaravovivu: Not connected$', 3, n)
            n = len(r.lines())
            r.panel('attach')
            r.wait_line(r'^ContLbl: Zirav Evovu Zaravovivu: Connected$', 5, n)

    def test_without_controller_shows_not_connected(self):
        with rig.Rig(self.bin) as r:
            r.panel('detach')
            r.program()
            r.wait_line(r'^ContLbl: Zirav Evovu Zaravovivu: Not connected$', 8)
            self.assertTrue(any(re.match(r'^Caption: \S', l) for l in r.lines()))

    def test_a_second_instance_is_refused(self):
        with rig.Rig(self.bin) as r:
            r.program()
            r.wait_line(r'^ContLbl: ', 8)
            second = subprocess.run([f'{self.bin}/tolvane'], env=r.env, capture_output=True, text=True,
                                    stdin=subprocess.DEVNULL, timeout=20)
            self.assertEqual(0, second.returncode)
            self.assertIn('Dialog: Link with the zirav evovu zaravovivu is already in use. Please close other '
                          'applications using the central control unit [Retry/Cancel]', second.stdout)
            self.assertNotIn('ContLbl:', second.stdout)


if __name__ == '__main__':
    unittest.main()
