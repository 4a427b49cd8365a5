// The small form controls shared by the settings pages and the dialogs.
import './controls.css';

export { SwitchControl, type SwitchProps } from './SwitchControl';
export { SettingRow, type SettingRowProps } from './SettingRow';
export { SettingGroup, type SettingGroupProps } from './SettingGroup';
export { SelectControl, type SelectOption, type SelectProps } from './SelectControl';
