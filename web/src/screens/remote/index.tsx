// The parental-control screen of the remote layouts.
export { ParentalScreen } from './ParentalScreen';
